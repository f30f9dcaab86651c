# Plain logic of the tray: the menu table, what each entry asks for, when a
# tray can be shown, and the private icon folder. No GTK.
add_library(kevo_tray_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/private_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_rules.cpp)
target_link_libraries(kevo_tray_core PUBLIC kevo_base kevo_host_core PRIVATE kevo_system kevo_warnings)

# The tray icon and menu: the indicator library loaded at run time, the GTK
# menu and its handlers, and the watch on the desktop's tray hosts.
add_library(kevo_tray STATIC
  ${CMAKE_CURRENT_LIST_DIR}/indicator_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_notifier_host_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_availability.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_indicator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_menu_handler.cpp)
target_link_libraries(kevo_tray
  PUBLIC kevo_tray_core kevo_host
    PkgConfig::GTK PkgConfig::GIO PkgConfig::GLIB
  PRIVATE kevo_warnings PkgConfig::X11 ${CMAKE_DL_LIBS})
