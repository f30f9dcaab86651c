kevo_add_unit_test(app_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/load_failure_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/recovery_rules_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/outside_link_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/launch_action_test.cpp
  LIBS kevo_app_core kevo_host_core)
target_compile_definitions(app_tests PRIVATE KEVO_FRONTEND_DIR="${KEVO_FRONTEND_DIR}")
