kevo_add_unit_test(kevo_controls_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shortcut_listener_test.cpp
  LIBS kevo_controls)
