# libFuzzer targets for the model readers, the Bullet-file import and the
# replay reader. Needs clang; tools/run-fuzz.sh configures a build for them
# and runs each.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "QUORVEL_FUZZ needs clang: the reader fuzz targets are not built")
  return()
endif()
foreach(target obj_reader mtl_reader off_reader bullet_file replay_reader)
  add_executable(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
  target_compile_options(fuzz_${target} PRIVATE ${QUORVEL_WARNINGS} -fsanitize=fuzzer)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${target} PRIVATE quorvel)
endforeach()
