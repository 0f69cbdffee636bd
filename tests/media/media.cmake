# The shipped media: the generator's primitives, regenerate-and-compare, and
# the committed models read through the project's readers (no display: the
# readers find no GL context and skip texture uploads).
quorvel_add_test(media_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Shapes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MediaSet_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MediaModels_test.cpp
  LABELS media)
target_link_libraries(media_tests PRIVATE mediagen_lib)

# Needs a GL context: run under xvfb-run.
quorvel_add_test(media_gl_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MediaTexturesGl_test.cpp
  LABELS media gl)

# Where the media are read from.
quorvel_add_test(media_lookup_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaLookup_test.cpp
  LABELS media)
