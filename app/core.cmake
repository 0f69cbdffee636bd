# Application core: base application classes, profile tree, debug drawer, font.
target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DemoApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProfileTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GLDebugDrawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BitmapFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontBitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorldDump.cpp)
if(QUORVEL_SANITIZE)
  # Bullet's serializer writes its chunks at 4-byte offsets by design.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/WorldDump.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=alignment)
endif()
