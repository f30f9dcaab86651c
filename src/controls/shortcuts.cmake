# The global shortcut service: its own X connection and listening thread,
# and the handler that turns the four shortcuts into bridge calls and window
# operations.
add_library(kevo_controls STATIC
  ${CMAKE_CURRENT_LIST_DIR}/x11_grabber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcut_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcut_service.cpp)
target_link_libraries(kevo_controls
  PUBLIC kevo_controls_core kevo_host
  PRIVATE PkgConfig::X11 kevo_warnings)
