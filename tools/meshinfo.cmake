# meshinfo: prints what the readers make of model files (no display needed).
add_executable(meshinfo ${CMAKE_CURRENT_LIST_DIR}/meshinfo.cpp)
target_compile_options(meshinfo PRIVATE ${QUORVEL_WARNINGS})
target_link_libraries(meshinfo PRIVATE quorvel)
