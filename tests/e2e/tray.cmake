# The tray, driven as a desktop panel drives it: a StatusNotifierWatcher of
# the tests' own on the case's private session bus.
add_library(kevo_e2e_tray_watcher STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tray_watcher/status_notifier_watcher.cpp)
target_include_directories(kevo_e2e_tray_watcher PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kevo_e2e_tray_watcher PUBLIC PkgConfig::GIO PkgConfig::GLIB
  PRIVATE kevo_warnings)

kevo_add_e2e_test(e2e_tray SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_test.cpp
  LIBS kevo_e2e_tray_watcher)
