# Plain logic of page permissions: the compiled-in permission vocabulary and
# grant table, and the gate every page command request passes.
add_library(kevo_embedded_permissions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/permission_manifests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_gate.cpp)
target_link_libraries(kevo_embedded_permissions PUBLIC kevo_base kevo_host_core PRIVATE kevo_warnings)
kevo_public_headers(kevo_embedded_permissions)
