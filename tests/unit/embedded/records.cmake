# The default build variant's records, as `kevo-desktop` is built.
kevo_add_unit_test(embedded_records_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp
  LIBS kevo-desktop_records kevo_update_check kevo_update_install PkgConfig::GIO)
