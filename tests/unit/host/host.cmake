kevo_add_unit_test(host_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_status_test.cpp
  LIBS kevo_host_core)
kevo_add_unit_test(host_page_origin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_origin_test.cpp
  LIBS kevo_host_core)
kevo_add_unit_test(host_exit_state_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exit_state_test.cpp
  LIBS kevo_host_core)
kevo_add_unit_test(host_main_thread_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_thread_test.cpp
  LIBS kevo_host)
