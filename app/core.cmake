# Application core: base application classes, profile tree, debug drawer, font.
target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DemoApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProfileTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLDebugDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BitmapFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontBitmap.cpp)
