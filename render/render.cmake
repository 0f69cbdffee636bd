target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GL_ShapeDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/btCollisionObjectUserPointer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GL_MyShapeDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadowVolumeBatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadowSweepCover.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadowDarkeningTarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadowMapFit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadowSweepUnion.cpp)
