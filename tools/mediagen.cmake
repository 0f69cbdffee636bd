# mediagen: the generator of the shipped Media/ files (GL-free). The library
# is shared with the test that regenerates and compares them.
add_library(mediagen_lib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/Car.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/Forklift.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/Image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/MediaSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/Model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/ObjWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/RoadWheel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/Shapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/Textures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/Train.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/Truck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mediagen/WoodenBlock.cpp)
target_include_directories(mediagen_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR}/mediagen)
target_compile_options(mediagen_lib PRIVATE ${QUORVEL_WARNINGS})
target_link_libraries(mediagen_lib PUBLIC PkgConfig::STB)

add_executable(mediagen ${CMAKE_CURRENT_LIST_DIR}/mediagen/main.cpp)
target_compile_options(mediagen PRIVATE ${QUORVEL_WARNINGS})
target_link_libraries(mediagen PRIVATE mediagen_lib)
