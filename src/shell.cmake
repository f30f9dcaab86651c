# kevo_add_shell(<target> SHELL_URL .. IDENTIFIER .. ENDPOINT .. PUBKEY .. VERSION ..)
# One shell executable with its build-time settings compiled in. The product
# is `kevo-desktop`; the end-to-end tests build variants with their own
# settings from the same libraries.
#
# WebKit is not linked: the shell loads the web module (kevo-web.so) when its
# first window needs a web view, from beside the program, so each shell gets a
# copy of it in its own directory, and of the extension the engine loads into
# its page processes (web-extensions/ beside the module). The module reaches
# the program only through the calls the program hands to its entry, so the
# program exports nothing of ours; tools/check-web-module.sh checks the pair at
# each build.
function(kevo_add_shell target)
  kevo_add_records(${target}_records ${ARGN})
  add_executable(${target} ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(${target} PRIVATE ${target}_records kevo_shell_libraries kevo_warnings)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target})
  add_dependencies(${target} kevo-web kevo-session-bus-off)
  # Linked again when only the module or the engine's extension changed, so
  # that the copies and the check below follow them.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_BINARY_DIR}/src/host/kevo-web.so
    ${PROJECT_BINARY_DIR}/src/web_process/web-extensions/kevo-session-bus-off.so)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kevo-web>
      $<TARGET_FILE_DIR:${target}>/kevo-web.so
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/web-extensions
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kevo-session-bus-off>
      $<TARGET_FILE_DIR:${target}>/web-extensions/
    COMMAND ${PROJECT_SOURCE_DIR}/tools/check-web-module.sh $<TARGET_FILE:${target}>
      $<TARGET_FILE_DIR:${target}>/kevo-web.so $<TARGET_FILE:kevo_host>
      $<TARGET_FILE:kevo_host_core>
    VERBATIM)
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
