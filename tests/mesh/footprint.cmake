quorvel_add_test(mesh_footprint_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../render/GlCallRecorder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btTriangleMeshExFootPrint_test.cpp
  LABELS mesh gl)
