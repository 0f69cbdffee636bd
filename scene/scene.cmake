target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Hinge2VehicleDemo.cpp)
