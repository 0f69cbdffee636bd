# Where the run-time media are read from.
target_sources(quorvel PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MediaLookup.cpp)
