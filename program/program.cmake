# The executable: command-line options and the entry point. The options are
# a library of their own so that their tests need no window.
add_library(quorvel_program STATIC ${CMAKE_CURRENT_LIST_DIR}/ProgramOptions.cpp)
target_compile_options(quorvel_program PRIVATE ${QUORVEL_WARNINGS})
target_compile_definitions(quorvel_program PRIVATE QUORVEL_VERSION="${PROJECT_VERSION}")
target_link_libraries(quorvel_program PUBLIC quorvel CLI11::CLI11)

add_executable(quorvel-demo ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_compile_options(quorvel-demo PRIVATE ${QUORVEL_WARNINGS})
target_link_libraries(quorvel-demo PRIVATE quorvel_program quorvel)
