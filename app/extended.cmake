# Extended application: window loop, camera, picking and shooting, render
# pass with frustum culling and stencil shadows, ray-cast screenshot.
target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WindowLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx_camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx_picking.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DbvtBroadphaseFrustumCulling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderPass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx_shadows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx_shadowmaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlutDemoApplicationEx_darkening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadowVolumeScissor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShadowReceivers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RaycastScreenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RaycastShapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RaycastTiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RaycastConvexCast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RaycastWorkers.cpp)
# The ray-cast screenshot spreads its rows over threads.
find_package(Threads REQUIRED)
target_link_libraries(quorvel PUBLIC Threads::Threads)
