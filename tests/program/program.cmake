# The command line, parsed without a window.
quorvel_add_test(program_options_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramOptions_test.cpp
  LABELS program)
target_link_libraries(program_options_tests PRIVATE quorvel_program)
