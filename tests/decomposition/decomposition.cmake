quorvel_add_test(decomposition_input_mesh_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/btHACDInputMesh_test.cpp
  LABELS decomposition)
quorvel_add_test(decomposition_compound_shape_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/btHACDCompoundShape_test.cpp
  LABELS decomposition
  TIMEOUT 120)
quorvel_add_test(decomposition_hull_cache_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/btHACDHullCache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btHACDParallelDecomposer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btHACDMeshSimplifier_test.cpp
  LABELS decomposition
  TIMEOUT 120)
