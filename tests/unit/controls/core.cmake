kevo_add_unit_test(kevo_controls_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shortcut_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shortcut_matcher_test.cpp
  LIBS kevo_controls_core)
