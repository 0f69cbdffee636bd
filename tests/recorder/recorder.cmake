# The replay file alone: writer, reader, media hashes. No display.
quorvel_add_test(recorder_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReplayFile_test.cpp
  LABELS recorder)
target_link_libraries(recorder_file_tests PRIVATE PkgConfig::XXHASH)
