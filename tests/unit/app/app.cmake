kevo_add_unit_test(app_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp
  LIBS kevo_app_core kevo_bridge_core)
