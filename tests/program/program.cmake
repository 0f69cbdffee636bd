# The command line, parsed without a window.
quorvel_add_test(program_options_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramOptions_test.cpp
  LABELS program)
target_link_libraries(program_options_tests PRIVATE quorvel_program)

# The real executable with its options, one run after another (the runner
# serialises them), a few seconds each.
quorvel_add_test(program_run_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramRun_test.cpp
  LABELS program e2e
  DEPENDS quorvel-demo
  TIMEOUT 600)

# HACD's own heap replaces operator new in its test as in the program; the
# sanitizers keep theirs.
if(NOT QUORVEL_SANITIZE)
  quorvel_add_test(program_hacd_run_heap_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/HacdRunHeap_test.cpp ${PROJECT_SOURCE_DIR}/program/HacdRunHeap.cpp
    LABELS program decomposition)
endif()
