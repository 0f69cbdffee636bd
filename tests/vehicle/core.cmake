quorvel_add_test(vehicle_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/btHinge2Vehicle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btHinge2VehiclePhysics_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btMyDefaultMotionState_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btWheelShapes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RigidBodyFactory_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VehicleBuilder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WheelContactCallback_test.cpp
  LABELS vehicle)

# The builder with a real drawer: run under xvfb-run.
quorvel_add_test(vehicle_builder_gl_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/VehicleBuilderGl_test.cpp
  LABELS vehicle gl)
