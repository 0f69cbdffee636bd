# Extended application: camera maths and culling without GL; input, picking,
# shooting, world lifetime, render pass and ray-cast screenshot in a GL window.
quorvel_add_test(app_extended_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx_camera_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbvtBroadphaseFrustumCulling_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShadowVolumeScissor_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShadowReceivers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RaycastShapes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RaycastTiles_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RaycastConvexCast_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RaycastWorkers_test.cpp
  LABELS app)
quorvel_add_test(app_extended_gl_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RenderPass_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RaycastScreenshot_test.cpp
  LABELS app gl)

# The window loop around a probe application, driven through the X server.
add_executable(window_loop_probe ${CMAKE_CURRENT_LIST_DIR}/WindowLoopProbe.cpp)
target_compile_options(window_loop_probe PRIVATE ${QUORVEL_WARNINGS})
target_link_libraries(window_loop_probe PRIVATE quorvel ${CMAKE_DL_LIBS})
quorvel_add_test(app_window_loop_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowLoop_test.cpp
  LABELS app e2e
  DEPENDS window_loop_probe
  TIMEOUT 300)
target_compile_definitions(app_window_loop_tests PRIVATE WINDOW_LOOP_PROBE="$<TARGET_FILE:window_loop_probe>")

# The real program on a model too big to decompose quickly: progress shown,
# q and the close button answered during the build.
quorvel_add_test(app_startup_progress_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupProgress_test.cpp
  LABELS app e2e
  DEPENDS quorvel-demo
  TIMEOUT 300)
