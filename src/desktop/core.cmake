# Plain logic of the desktop integration: the launch-at-login entry, the single-instance bus
# names, and the window-state file and rules. No GTK; GLib for UTF-8 checks only.
add_library(kevo_desktop_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/autostart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autostart_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replace_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_state_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_state_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_state_rules.cpp
)
target_link_libraries(kevo_desktop_core
  PUBLIC kevo_base kevo_system
  PRIVATE kevo_warnings PkgConfig::GLIB nlohmann_json::nlohmann_json)
