find_package(Threads REQUIRED)
target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/btHACDCompoundShape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btHACDHullCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btHACDInputMesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btHACDMeshSimplifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btHACDParallelDecomposer.cpp)
target_link_libraries(quorvel PUBLIC PkgConfig::XXHASH Threads::Threads)
