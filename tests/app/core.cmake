# Application core tests. The runner of the real executable (support/AppRunner)
# speaks to the X server directly for closing windows and screenshots.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(quorvel_test_support PUBLIC PkgConfig::X11)

quorvel_add_test(app_profile_tree_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfileTree_test.cpp
  LABELS app)

# GL tests: each case runs in its own process with a GLUT window on the
# current X display (run under xvfb-run); drawing is read back through GL
# feedback mode.
quorvel_add_test(app_core_gl_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BitmapFont_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GLDebugDrawer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DemoApplication_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplication_test.cpp
  LABELS app gl)

# The real executable in a window: one program run per case, one at a time
# (the runner serialises them), several seconds each.
quorvel_add_test(app_e2e_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_window_test.cpp
  LABELS app e2e
  DEPENDS quorvel-demo
  TIMEOUT 600)
