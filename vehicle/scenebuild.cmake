target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/btRailwayCompoundShape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ForkRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Railway.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoadVehicles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Trains.cpp)
