target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Hinge2VehicleDemo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Hinge2VehicleDemo_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Hinge2VehicleDemo_reset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Hinge2VehicleDemo_recording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScenePreload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VehicleViews.cpp)
