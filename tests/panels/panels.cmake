# Panels without a window: the key table against the README, the HUD's lines,
# frame statistics and layout.
quorvel_add_test(panels_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KeyTable_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HudPanel_test.cpp
  LABELS panels)
