# kevo_test_private_bus: a dbus-daemon of a test's own on the address the test
# names (path, abstract, tcp, nonce-tcp), for unit and end-to-end tests of how
# the shell reaches its session bus.
include_guard(GLOBAL)
add_library(kevo_test_private_bus STATIC ${CMAKE_CURRENT_LIST_DIR}/private_bus.cpp)
target_include_directories(kevo_test_private_bus PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kevo_test_private_bus PUBLIC PkgConfig::GIO GTest::gtest
  PRIVATE kevo_warnings)
