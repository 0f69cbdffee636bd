# Readers run without a display: texture lookups find no GL context.
quorvel_add_test(mesh_readers_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ModelTextLines_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ObjReader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OffReader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelFileLoader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BulletFileCheck_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelCorpus_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelFileCheck_test.cpp
  LABELS mesh)

# The meshinfo tool as a program.
quorvel_add_test(mesh_meshinfo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/meshinfo_test.cpp
  DEPENDS meshinfo
  LABELS mesh)
target_compile_definitions(mesh_meshinfo_tests PRIVATE MESHINFO_EXE="$<TARGET_FILE:meshinfo>")

# The fuzz targets' entry points, renamed, replaying their seed corpora.
set(QUORVEL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR}/../../fuzz)
foreach(target ObjReader:obj_reader MtlReader:mtl_reader OffReader:off_reader BulletFile:bullet_file
    ReplayReader:replay_reader)
  string(REPLACE ":" ";" pair ${target})
  list(GET pair 0 name)
  list(GET pair 1 file)
  set_source_files_properties(${QUORVEL_FUZZ_DIR}/${file}.cpp PROPERTIES COMPILE_DEFINITIONS
    "LLVMFuzzerTestOneInput=fuzz${name};LLVMFuzzerInitialize=fuzz${name}Initialize")
  list(APPEND QUORVEL_FUZZ_SOURCES ${QUORVEL_FUZZ_DIR}/${file}.cpp)
endforeach()
quorvel_add_test(mesh_fuzz_seed_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzSeeds_test.cpp ${QUORVEL_FUZZ_SOURCES}
  LABELS mesh)
