# Our verification of a 256 MiB release against `minisign -V`, and the peak
# memory of installing it. Run through bench/verify_vs_minisign.sh.
add_executable(verify_bench ${CMAKE_CURRENT_LIST_DIR}/verify_bench.cpp)
if(NOT TARGET kevo_test_https)
  include(${PROJECT_SOURCE_DIR}/tests/support/https.cmake)
endif()
target_link_libraries(verify_bench PRIVATE kevo_update_flow kevo_test_https PkgConfig::SODIUM
  kevo_warnings)
