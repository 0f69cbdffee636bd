# The executable: command-line options and the entry point. The options are
# a library of their own so that their tests need no window.
add_library(quorvel_program STATIC ${CMAKE_CURRENT_LIST_DIR}/ProgramOptions.cpp)
target_compile_options(quorvel_program PRIVATE ${QUORVEL_WARNINGS})
target_compile_definitions(quorvel_program PRIVATE QUORVEL_VERSION="${PROJECT_VERSION}")
target_link_libraries(quorvel_program PUBLIC quorvel CLI11::CLI11)

add_executable(quorvel-demo ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_compile_options(quorvel-demo PRIVATE ${QUORVEL_WARNINGS})
target_link_libraries(quorvel-demo PRIVATE quorvel_program quorvel)
# The last place media are looked for: the Media folder of this source tree.
target_compile_definitions(quorvel-demo PRIVATE QUORVEL_SOURCE_MEDIA_DIR="${PROJECT_SOURCE_DIR}/Media")
# HACD allocates and frees small blocks all through a decomposition;
# tcmalloc makes a start without the decomposition cache ~15 % faster, with
# the same hulls. The sanitizers bring their own allocator.
if(NOT QUORVEL_SANITIZE)
  pkg_check_modules(TCMALLOC_MINIMAL REQUIRED IMPORTED_TARGET libtcmalloc_minimal)
  target_link_libraries(quorvel-demo PRIVATE PkgConfig::TCMALLOC_MINIMAL)
  # HACD's Compute gets a heap of its own (it replaces operator new, which
  # the sanitizers track themselves).
  target_sources(quorvel-demo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/HacdRunHeap.cpp)
  target_compile_definitions(quorvel-demo PRIVATE QUORVEL_HACD_RUN_HEAP)
endif()
