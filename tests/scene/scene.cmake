# The demo scene in a real GL context (run under xvfb-run), built from the
# shipped Media/ or from a copy of it with files left out, stepped with the
# fixed 1/60 s substep. One scene per test process.
quorvel_add_test(scene_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Hinge2VehicleDemo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Hinge2VehicleDemoMedia_test.cpp
  LABELS scene gl)

# A lap of both trains: minutes of simulated time, no drawing.
quorvel_add_test(scene_train_lap_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrainLap_test.cpp
  LABELS scene gl long
  TIMEOUT 1500)

# The scene built with its decompositions made one by one, in parallel and
# from the cache.
quorvel_add_test(scene_hulls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Hinge2VehicleDemoHulls_test.cpp
  LABELS scene gl decomposition)

# The real scene driven by key timelines: one row per driving behaviour.
quorvel_add_test(scene_driving_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DrivingTimeline_test.cpp
  LABELS scene gl long
  TIMEOUT 900)

# Three laps of both trains with every wheel's height read after every
# substep: several simulated minutes, no drawing.
quorvel_add_test(scene_train_wheel_lift_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrainWheelLift_test.cpp
  LABELS scene gl long
  TIMEOUT 1500)

# The scene built from files read ahead against the build reading them
# itself: output and world dump, with models and a texture missing or refused.
quorvel_add_test(scene_preload_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScenePreload_test.cpp
  LABELS scene gl)
