# The replay file alone: writer, reader, media hashes. No display.
quorvel_add_test(recorder_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReplayFile_test.cpp
  LABELS recorder)
target_link_libraries(recorder_file_tests PRIVATE PkgConfig::XXHASH)

# A scripted drive of the real scene recorded in-process (GL context under
# the current display), replayed twice by the real program.
quorvel_add_test(recorder_drive_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DriveReplay_test.cpp
  DEPENDS quorvel-demo
  LABELS recorder gl e2e
  TIMEOUT 600)

# The program's --record and --replay in a window, driven with xdotool.
quorvel_add_test(recorder_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReplayProgram_test.cpp
  DEPENDS quorvel-demo
  LABELS recorder e2e
  TIMEOUT 600)
