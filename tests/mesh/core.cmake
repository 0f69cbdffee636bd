quorvel_add_test(mesh_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/btMeshMaterial_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btTriangleMeshEx_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btTriangleMeshExTransforms_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btTriangleMeshExPrimitives_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btShapeDisposalList_test.cpp
  LABELS mesh)

# Needs a GL context: run under xvfb-run.
quorvel_add_test(mesh_texture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TextureHelper_test.cpp
  LABELS mesh gl)
