# Extended application: camera maths and culling without GL; input, picking,
# shooting, world lifetime, render pass and ray-cast screenshot in a GL window.
quorvel_add_test(app_extended_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx_camera_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DbvtBroadphaseFrustumCulling_test.cpp
  LABELS app)
quorvel_add_test(app_extended_gl_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RenderPass_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RaycastScreenshot_test.cpp
  LABELS app gl)
