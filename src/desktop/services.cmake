# The desktop services over the window host: the single-instance channel on its own GDBus
# connection and thread, and the window-state memory.
add_library(kevo_desktop_services STATIC
  ${CMAKE_CURRENT_LIST_DIR}/host_state_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_state_service.cpp)
target_link_libraries(kevo_desktop_services
  PUBLIC kevo_desktop_core kevo_host PkgConfig::GIO
  PRIVATE kevo_warnings)
