target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ModelTextLines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelLoadSteps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObjReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OffReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BulletFileCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelFileLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelFileCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModelMessages.cpp)
