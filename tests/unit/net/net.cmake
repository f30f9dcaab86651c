# The shared HTTP client against a real HTTPS server on 127.0.0.1, and the
# fixture that serves it (also used by the updater's tests).
if(NOT TARGET kevo_test_https)
  include(${CMAKE_CURRENT_LIST_DIR}/../../support/https.cmake)
endif()

add_library(kevo_test_https_host INTERFACE)
target_include_directories(kevo_test_https_host INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kevo_test_https_host INTERFACE kevo_net kevo_test_https)

kevo_add_unit_test(net_http_client_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cpp
  LIBS kevo_test_https_host)
