# The update flow: the decisions of one run as a table, the update service's
# start with its settings, and download-verify-install against a real HTTPS
# host with releases signed by the minisign command.
if(NOT TARGET kevo_test_https)
  include(${CMAKE_CURRENT_LIST_DIR}/../../support/https.cmake)
endif()

kevo_add_unit_test(update_flow_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/update_run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update_service_test.cpp
  LIBS kevo_update_flow kevo_host)

kevo_add_unit_test(update_release_install_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/release_install_test.cpp
  LIBS kevo_update_flow kevo_update_install_test_support kevo_test_https)
