# Robustness across the whole program: shapes through Bullet's serializer,
# regression inputs of the fuzz targets, a long run of the full scene under
# random input, and the real executable with every media file damaged.
quorvel_add_test(reliability_serialization_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShapeSerialization_test.cpp
  LABELS reliability)
