# Panels: the HUD, key help and settings panel in Dear ImGui, over the frame.
target_sources(quorvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KeyTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameStats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HudPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HelpPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Panels.cpp)
target_link_libraries(quorvel PUBLIC PkgConfig::IMGUI)
