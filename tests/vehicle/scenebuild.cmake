quorvel_add_test(vehicle_scenebuild_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/btRailwayCompoundShape_test.cpp
  LABELS vehicle)
