# kevo_test_https: a real HTTPS server on 127.0.0.1 (libsoup 3, TLS through
# glib-networking) and a test CA made with the openssl command, for unit and
# end-to-end tests of everything that talks to the update host.
include_guard(GLOBAL)
add_library(kevo_test_https STATIC
  ${CMAKE_CURRENT_LIST_DIR}/https_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_ca.cpp
)
target_include_directories(kevo_test_https PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kevo_test_https
  PUBLIC PkgConfig::SOUP PkgConfig::GIO PkgConfig::GLIB Threads::Threads
  PRIVATE kevo_warnings)
