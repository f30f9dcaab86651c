# kevo_add_shell(<target> SHELL_URL .. IDENTIFIER .. ENDPOINT .. PUBKEY .. VERSION ..)
# One shell executable with its build-time settings compiled in. The product
# is `kevo-desktop`; the end-to-end tests build variants with their own
# settings from the same libraries.
function(kevo_add_shell target)
  kevo_add_records(${target}_records ${ARGN})
  add_executable(${target} ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(${target} PRIVATE ${target}_records kevo_shell_libraries kevo_warnings)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target})
endfunction()

add_library(kevo_shell_libraries INTERFACE)
target_link_libraries(kevo_shell_libraries INTERFACE
  kevo_app kevo_host kevo_embedded_assets
  kevo_controls kevo_embedded_permissions kevo_desktop_services
  kevo_tray kevo_desktop_autostart kevo_update kevo_player)

kevo_add_shell(kevo-desktop
  SHELL_URL "${KEVO_SHELL_URL}"
  IDENTIFIER "${KEVO_IDENTIFIER}"
  ENDPOINT "${KEVO_UPDATE_ENDPOINT}"
  PUBKEY "${KEVO_UPDATE_PUBKEY}"
  VERSION "${KEVO_VERSION}")
