# quorvel-bench: the real scene in a real GL context, start-up to scaling.
# tools/run-bench.sh builds it optimised and runs it on an X display.
find_package(X11 REQUIRED)
add_executable(quorvel-bench
  ${CMAKE_CURRENT_LIST_DIR}/scene_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BaselineWorld.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BenchReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DecompositionScaling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FirstFrameProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadowCost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeClasses.cpp)
target_compile_options(quorvel-bench PRIVATE ${QUORVEL_WARNINGS})
target_compile_definitions(quorvel-bench PRIVATE
  QUORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  QUORVEL_DEMO_EXE="$<TARGET_FILE:quorvel-demo>")
target_link_libraries(quorvel-bench PRIVATE quorvel X11::X11)
add_dependencies(quorvel-bench quorvel-demo)
# The start-up probe (StartupProbe.cpp) times the scene's own calls to these
# as setupPhysics makes them (and the meshes' physics views, to name the models).
foreach(symbol
    _ZN16btTriangleMeshEx7loadObjEPKcb
    _ZN16btTriangleMeshEx12loadFromFileEPKcb
    _ZN16btTriangleMeshEx16getMeshInterfaceEv
    _ZN19btHACDCompoundShapeC1EPK23btStridingMeshInterfaceRK25btHACDCompoundShapeParams
    _ZN13TextureHelper3GetEPKcPb
    _ZNK16btTriangleMeshEx19createMeshFootPrintEPP25btTriangleMeshExFootPrintRK9btVector3bPK20btAlignedObjectArrayIP14btMeshMaterialEPKS6_IjEPKS6_IiE)
  target_link_options(quorvel-bench PRIVATE "LINKER:--wrap=${symbol}")
endforeach()
