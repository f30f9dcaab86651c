# kevo_update_flow: the update service, the decisions of one run of the flow,
# its dialog texts and the download-verify-install step. Plain logic: no GTK.
add_library(kevo_update_flow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/check_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/release_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_service.cpp)
target_link_libraries(kevo_update_flow
  PUBLIC kevo_base kevo_update_check kevo_update_install kevo_host_core
  PRIVATE kevo_warnings)

# kevo_update: the flow wired to the application (task runner, dialogs,
# restart).
add_library(kevo_update STATIC
  ${CMAKE_CURRENT_LIST_DIR}/download_progress_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_flow.cpp)
target_link_libraries(kevo_update
  PUBLIC kevo_update_flow kevo_host
  PRIVATE kevo_warnings)
