# The ThreadSanitizer tree: this source tree configured again in <build>/tsan
# with -DKEVO_SANITIZE=thread, built as part of this tree's build (sharing its
# make jobs), whose unit tests and threaded end-to-end cases the same ctest run
# runs under the label `tsan`. Its cases are named `tsan.<case>`.
include(ExternalProject)

set(tsan_dir ${CMAKE_BINARY_DIR}/tsan)
ExternalProject_Add(kevo_tsan
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${tsan_dir}
  PREFIX ${CMAKE_BINARY_DIR}/tsan-stamps
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DKEVO_SANITIZE=thread
    -DKEVO_WERROR=${KEVO_WERROR}
  INSTALL_COMMAND ""
  # Our sources changed are rebuilt there too; make decides what is stale.
  BUILD_ALWAYS TRUE)

# ctest reads the nested tree's cases through this file. Until that tree is
# built, one failing case says so, rather than the label silently running
# nothing.
set(tsan_tests ${CMAKE_CURRENT_BINARY_DIR}/tsan_tests.cmake)
file(WRITE ${tsan_tests} "if(EXISTS \"${tsan_dir}/CTestTestfile.cmake\")
  subdirs(\"${tsan_dir}\")
else()
  add_test(tsan.built \"${CMAKE_COMMAND}\" -E echo \"${tsan_dir} is not built: cmake --build ${CMAKE_BINARY_DIR}\")
  set_tests_properties(tsan.built PROPERTIES LABELS tsan WILL_FAIL TRUE)
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${tsan_tests})
