# Verification and installation of releases: base64, UTF-8 and minisign
# against the real minisign command; image replacement on real file systems
# (tmpfs and bind mounts when the tests run as root).
set(_kevo_update_support
  ${CMAKE_CURRENT_LIST_DIR}/support/app_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/file_bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/minisign_cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/mounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/run_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/scratch_dir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/tar_gz.cpp)
add_library(kevo_update_install_test_support STATIC ${_kevo_update_support})
target_link_libraries(kevo_update_install_test_support
  PUBLIC kevo_update_install PkgConfig::SODIUM PkgConfig::ARCHIVE
  PRIVATE kevo_warnings)

kevo_add_unit_test(update_verify_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/base64_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/utf8_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signature_test.cpp
  LIBS kevo_update_install_test_support)

# Every kind of release installed the way the update flow installs it:
# downloaded from a test host, verified, put in place.
add_library(kevo_update_release_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/offered_release.cpp)
target_link_libraries(kevo_update_release_test_support
  PUBLIC kevo_update_flow kevo_update_install_test_support kevo_test_https
  PRIVATE kevo_warnings)

kevo_add_unit_test(update_install_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/installer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_fallback_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_kill_test.cpp
  LIBS kevo_update_release_test_support kevo_test_https_host
  TIMEOUT 180)
