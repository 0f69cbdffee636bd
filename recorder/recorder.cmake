# Recording and replay of drives: the file format, its writer and reader, the
# media hashes of the header and the journal the application's actions report
# to. No GL.
target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ReplayWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReplayReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReplayMedia.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputJournal.cpp)
target_link_libraries(quorvel PUBLIC PkgConfig::XXHASH)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ReplayWriter.cpp PROPERTIES
  COMPILE_DEFINITIONS QUORVEL_PROGRAM_VERSION="${PROJECT_VERSION}")
