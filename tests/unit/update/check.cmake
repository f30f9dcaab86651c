# Tests of kevo_update_check. The logic tests need nothing but the library;
# the HTTP tests fetch manifests and releases from a real HTTPS server on
# 127.0.0.1 (kevo_test_https_host, tests/unit/net).

kevo_add_unit_test(update_check_logic_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/check_http_headers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_manifest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_rfc3339_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_semver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_signed_version_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_url_test.cpp
  LIBS kevo_update_check PkgConfig::GLIB)

kevo_add_unit_test(update_check_http_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/certificate_environment_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_download_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_release_test.cpp
  LIBS kevo_update_check kevo_test_https_host)
