# The real executable in a window with the shipped Media/ (or none), driven
# with xdotool: one program run per case, one at a time (the runner
# serialises them), several seconds each.
quorvel_add_test(e2e_demo_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DemoWindow_test.cpp
  LABELS e2e
  DEPENDS quorvel-demo
  TIMEOUT 900)
