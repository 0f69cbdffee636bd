# Start-up cost of the shipped media: HACD decomposition of every model with
# the scene's fitting and settings.
find_package(benchmark REQUIRED)
add_executable(media_decomposition_bench ${CMAKE_CURRENT_LIST_DIR}/media_decomposition_bench.cpp)
target_compile_options(media_decomposition_bench PRIVATE ${QUORVEL_WARNINGS})
target_compile_definitions(media_decomposition_bench PRIVATE QUORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(media_decomposition_bench PRIVATE quorvel benchmark::benchmark)
