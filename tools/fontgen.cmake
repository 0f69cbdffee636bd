# Font rasteriser that produced app/FontBitmap.cpp; built when FreeType is there.
pkg_check_modules(FREETYPE IMPORTED_TARGET freetype2)
if(FREETYPE_FOUND)
  add_executable(quorvel-fontgen ${CMAKE_CURRENT_LIST_DIR}/fontgen.cpp)
  target_compile_options(quorvel-fontgen PRIVATE ${QUORVEL_WARNINGS})
  target_link_libraries(quorvel-fontgen PRIVATE PkgConfig::FREETYPE)
endif()
