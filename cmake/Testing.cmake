option(KEVO_BUILD_TESTS "Build the unit and end-to-end tests" ON)
option(KEVO_BUILD_BENCH "Build the benchmarks" OFF)

if(KEVO_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# kevo_add_unit_test(<name> SOURCES ... LIBS ...)
# One executable per test file group; every case becomes its own CTest entry
# with a time-out, labelled `unit`.
function(kevo_add_unit_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock kevo_warnings)
  gtest_discover_tests(${name}
    PROPERTIES LABELS unit TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 30)
endfunction()
