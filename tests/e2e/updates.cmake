# The update flow end to end: the real shell against a local HTTPS update
# host, releases signed with the build's test key, dialogs read through the
# accessibility bus (at-spi2-core) and answered with xdotool; the interactive
# check from the tray through the tests' own StatusNotifierWatcher.
if(NOT TARGET kevo_test_https)
  include(${PROJECT_SOURCE_DIR}/tests/support/https.cmake)
endif()
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)

add_library(kevo_e2e_dialog_reader STATIC ${CMAKE_CURRENT_LIST_DIR}/updates/dialog_reader.cpp)
target_link_libraries(kevo_e2e_dialog_reader PUBLIC kevo_e2e_harness PkgConfig::ATSPI
  PRIVATE kevo_warnings)

# Test releases: this program marked as a runtime, carrying a script.
add_executable(kevo-e2e-script-image-runtime
  ${CMAKE_CURRENT_LIST_DIR}/updates/script_image_runtime.cpp)
target_link_libraries(kevo-e2e-script-image-runtime PRIVATE kevo_update_install kevo_warnings)

kevo_add_e2e_test(e2e_updates TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/updates/update_flow_test.cpp
  LIBS kevo_e2e_dialog_reader kevo_e2e_tray_watcher kevo_test_https)
target_compile_definitions(e2e_updates PRIVATE KEVO_E2E_VERSION="${KEVO_VERSION}"
  KEVO_E2E_SCRIPT_RUNTIME="$<TARGET_FILE:kevo-e2e-script-image-runtime>")
add_dependencies(e2e_updates kevo-e2e-script-image-runtime)
