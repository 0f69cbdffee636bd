# Robustness across the whole program: shapes through Bullet's serializer,
# regression inputs of the fuzz targets, a long run of the full scene under
# random input, and the real executable with every media file damaged.
quorvel_add_test(reliability_serialization_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShapeSerialization_test.cpp
  LABELS reliability)
# The full scene (needs the shipped Media/ and an X display) under a seeded
# stream of random input; QUORVEL_SOAK_SECONDS lengthens it (tools/run-soak.sh).
quorvel_add_test(reliability_soak_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneSoak_test.cpp ${CMAKE_CURRENT_LIST_DIR}/HeapUsage.cpp
  LABELS reliability gl
  TIMEOUT 900)
# The real executable with each of the twelve media files missing, empty, cut
# in half, replaced by random bytes, a directory or a FIFO, and each model
# with a vertex far out; 83 cases, each on an Xvfb of its own.
quorvel_add_test(reliability_bad_media_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BadMedia_test.cpp
  LABELS reliability e2e
  DEPENDS quorvel-demo
  TIMEOUT 400)
# Start-up, frames, tear-down and release of the scene in one process; also
# what tools/run-memcheck.sh runs under valgrind.
quorvel_add_test(reliability_startup_frames_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupFrames_test.cpp
  LABELS reliability gl)
