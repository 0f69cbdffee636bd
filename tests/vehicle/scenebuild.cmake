quorvel_add_test(vehicle_scenebuild_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/btRailwayCompoundShape_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Railway_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RoadVehicles_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Trains_test.cpp
  LABELS vehicle)

# Vehicles of the shipped models driven for simulated seconds; the trains
# run for minutes.
quorvel_add_test(vehicle_trains_running_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RoadVehiclesDriving_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrainsOnRails_test.cpp
  LABELS vehicle long)

# The shared rail mesh with a real drawer: run under xvfb-run.
quorvel_add_test(vehicle_scenebuild_gl_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/btRailwayCompoundShapeGl_test.cpp
  LABELS vehicle gl)
