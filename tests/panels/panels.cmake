# Panels without a window: the key table against the README, the HUD's lines,
# frame statistics and layout.
quorvel_add_test(panels_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KeyTable_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HudPanel_test.cpp
  LABELS panels)

# The real executable in a window, driven with xdotool: one program run per
# case, one at a time (the runner serialises them).
quorvel_add_test(panels_e2e_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelsWindow_test.cpp
  LABELS panels e2e
  DEPENDS quorvel-demo
  TIMEOUT 600)
