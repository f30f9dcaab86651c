# The desktop services end to end: the single-instance channel on the session's private bus
# (in this process, and through the real shell), and the window-state memory of the real shell
# under openbox.
add_library(kevo_e2e_desktop_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/desktop/bus_client.cpp)
target_include_directories(kevo_e2e_desktop_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/desktop)
target_link_libraries(kevo_e2e_desktop_support PUBLIC PkgConfig::GIO PRIVATE kevo_warnings)

kevo_add_e2e_test(e2e_single_instance_channel THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop/single_instance_channel_test.cpp
  LIBS kevo_e2e_desktop_support kevo_desktop_services kevo_host)

add_library(kevo_e2e_desktop_shell_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/desktop/fake_first_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop/window_control.cpp)
target_link_libraries(kevo_e2e_desktop_shell_support
  PUBLIC kevo_e2e_harness kevo_e2e_desktop_support PRIVATE kevo_warnings)

kevo_add_e2e_test(e2e_single_instance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop/single_instance_test.cpp
  LIBS kevo_e2e_desktop_shell_support)

kevo_add_e2e_test(e2e_window_state TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop/window_state_test.cpp
  LIBS kevo_e2e_desktop_shell_support kevo_desktop_core kevo_e2e_tray_watcher)

kevo_add_e2e_test(e2e_second_launch_display
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop/second_launch_display_test.cpp
  LIBS kevo_e2e_desktop_shell_support kevo_desktop_core)
