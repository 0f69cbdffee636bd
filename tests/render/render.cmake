# GL tests: each test case runs in its own process with a GLUT window on the
# current X display (run under xvfb-run). GlCallRecorder.cpp interposes the
# GL entry points the drawers use, forwarding them to the real GL.
quorvel_add_test(render_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GlCallRecorder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GL_ShapeDrawer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GL_MyShapeDrawer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/btCollisionObjectUserPointer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShadowVolumeBatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShadowSweepCover_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShadowDarkeningTarget_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShadowSweepUnion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShadowDepthMaps_test.cpp
  LABELS render gl)

# Where shadow depth maps lie and how finely they sample: maths, no window.
quorvel_add_test(render_map_fit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShadowMapFit_test.cpp
  LABELS render)

# The casters' world triangles for the depth maps: no window.
quorvel_add_test(render_caster_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShadowCasterBatch_test.cpp
  LABELS render)
