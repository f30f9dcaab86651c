kevo_add_unit_test(desktop_autostart_service_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/autostart_service_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/temporary_folder.cpp
  LIBS kevo_desktop_autostart)
