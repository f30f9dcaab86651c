# Plain logic of the global shortcuts: the shortcut table, the key table
# (UI Events code value to X keysym, modifier masks) and press/release
# matching. Uses X11's header-only keysym and mask definitions; links no Xlib.
add_library(kevo_controls_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/shortcut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcut_matcher.cpp)
target_include_directories(kevo_controls_core PRIVATE
  $<TARGET_PROPERTY:PkgConfig::X11,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(kevo_controls_core PUBLIC kevo_base PRIVATE kevo_warnings)
