# The update flow: the decisions of one run as a table and download-verify-
# install against a real HTTPS host with releases signed by the minisign
# command, without GTK; the update service's start with its settings, with
# the application it starts in.

kevo_add_unit_test(update_flow_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/download_progress_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update_run_test.cpp
  LIBS kevo_update_flow)

kevo_add_unit_test(update_service_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_service_test.cpp
  LIBS kevo_update)

kevo_add_unit_test(update_release_install_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/release_install_test.cpp
  LIBS kevo_update_flow kevo_update_install_test_support kevo_test_https_host)

# Hostile downloads under a memory limit. In sanitizer builds the limit is
# AddressSanitizer's hard RSS limit (its shadow memory rules out RLIMIT_AS),
# with a small quarantine so that freed buffers do not count against it.
# ThreadSanitizer's shadow memory rules out RLIMIT_AS as well, and the limit
# is AddressSanitizer's: these cases stay out of the ThreadSanitizer tree.
if(KEVO_SANITIZE STREQUAL "thread")
  return()
endif()
add_executable(update_release_memory_test ${CMAKE_CURRENT_LIST_DIR}/release_memory_test.cpp)
target_link_libraries(update_release_memory_test PRIVATE kevo_update_flow
  kevo_update_install_test_support kevo_test_https_host GTest::gtest_main kevo_warnings)
gtest_discover_tests(update_release_memory_test
  PROPERTIES LABELS unit TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=hard_rss_limit_mb=400:quarantine_size_mb=16:detect_leaks=0"
  DISCOVERY_TIMEOUT 30)
