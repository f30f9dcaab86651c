kevo_add_unit_test(desktop_autostart_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/autostart_entry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autostart_launch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autostart_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/small_tmpfs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/temporary_folder.cpp
  LIBS kevo_desktop_core PkgConfig::GIO PkgConfig::GLIB)

kevo_add_unit_test(desktop_instance_name_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/instance_name_test.cpp
  LIBS kevo_desktop_core)

kevo_add_unit_test(desktop_window_state_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fake_state_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/replace_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/small_tmpfs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/temporary_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_state_cache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_state_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_state_rules_test.cpp
  LIBS kevo_desktop_core)
