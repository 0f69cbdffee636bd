target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/btMeshMaterial.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btTriangleMeshEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btTriangleMeshExTransforms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btTriangleMeshExPrimitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btShapeDisposalList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextureHelper.cpp)
