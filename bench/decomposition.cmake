# Welding before HACD: the grid weld against the plain quadratic scan.
find_package(benchmark REQUIRED)
add_executable(weld_bench ${CMAKE_CURRENT_LIST_DIR}/weld_bench.cpp)
target_compile_options(weld_bench PRIVATE ${QUORVEL_WARNINGS})
target_link_libraries(weld_bench PRIVATE quorvel benchmark::benchmark)
