target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/btHACDCompoundShape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btHACDInputMesh.cpp)
