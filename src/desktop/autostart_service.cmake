# The launch-at-login service over the window host.
add_library(kevo_desktop_autostart STATIC ${CMAKE_CURRENT_LIST_DIR}/autostart_service.cpp)
target_link_libraries(kevo_desktop_autostart
  PUBLIC kevo_base kevo_desktop_core kevo_host
  PRIVATE kevo_warnings)
