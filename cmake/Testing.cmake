option(KEVO_BUILD_TESTS "Build the unit and end-to-end tests" ON)
option(KEVO_BUILD_BENCH "Build the benchmarks" OFF)

if(KEVO_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# The ThreadSanitizer tree (tests/tsan/tree.cmake) registers its cases under one
# label of their own, with a prefix that keeps their names apart from the same
# cases of the test tree, and with the suppressions of third-party frames.
if(KEVO_SANITIZE STREQUAL "thread")
  set(KEVO_TEST_LABEL tsan)
  set(KEVO_TEST_PREFIX tsan.)
  set(KEVO_TEST_ENVIRONMENT
    ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan/suppressions.txt:second_deadlock_stack=1")
else()
  set(KEVO_TEST_LABEL unit)
  set(KEVO_TEST_PREFIX "")
  set(KEVO_TEST_ENVIRONMENT "")
endif()

# kevo_add_unit_test(<name> SOURCES ... LIBS ...)
# One executable per test file group; every case becomes its own CTest entry
# with a time-out, labelled `unit` (`tsan` in the ThreadSanitizer tree).
function(kevo_add_unit_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock kevo_warnings)
  gtest_discover_tests(${name}
    TEST_PREFIX "${KEVO_TEST_PREFIX}"
    PROPERTIES LABELS ${KEVO_TEST_LABEL} TIMEOUT ${ARG_TIMEOUT} ${KEVO_TEST_ENVIRONMENT}
    DISCOVERY_TIMEOUT 30)
endfunction()
