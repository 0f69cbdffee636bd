target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/btHinge2Vehicle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btMyDefaultMotionState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btWheelCylinderShape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btWheelShape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btWheelSimpleShape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btWheelTrainShape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RigidBodyFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VehicleBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WheelContactCallback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WheelInertia.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DemoApplicationBodyFactory.cpp)
