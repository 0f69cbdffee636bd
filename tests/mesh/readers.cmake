# Readers run without a display: texture lookups find no GL context.
quorvel_add_test(mesh_readers_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ModelTextLines_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ObjReader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OffReader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelFileLoader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BulletFileCheck_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelCorpus_test.cpp
  LABELS mesh)

# The meshinfo tool as a program.
quorvel_add_test(mesh_meshinfo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/meshinfo_test.cpp
  DEPENDS meshinfo
  LABELS mesh)
target_compile_definitions(mesh_meshinfo_tests PRIVATE MESHINFO_EXE="$<TARGET_FILE:meshinfo>")
