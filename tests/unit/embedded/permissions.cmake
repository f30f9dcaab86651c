kevo_add_unit_test(kevo_embedded_permissions_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/label_glob_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/permission_manifests_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/permission_gate_test.cpp
  LIBS kevo_embedded_permissions)
