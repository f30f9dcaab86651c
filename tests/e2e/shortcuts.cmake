# The global shortcuts and the page command channel, end to end.

# Another X client holding a key.
add_executable(kevo-e2e-grab-key ${CMAKE_CURRENT_LIST_DIR}/shortcuts/grab_key.cpp)
target_link_libraries(kevo-e2e-grab-key PRIVATE PkgConfig::X11 kevo_warnings)

# The real shell: media keys, Ctrl+Alt+V, a key held by another program, and
# the remote frontend's command requests.
kevo_add_e2e_test(e2e_shortcuts SOURCES ${CMAKE_CURRENT_LIST_DIR}/shortcuts_test.cpp)
target_compile_definitions(e2e_shortcuts PRIVATE
  KEVO_E2E_GRAB_KEY="$<TARGET_FILE:kevo-e2e-grab-key>")
add_dependencies(e2e_shortcuts kevo-e2e-grab-key)

# The listener's grabs against a real X server, below the shell.
kevo_add_e2e_test(e2e_shortcut_listener THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shortcuts/listener_test.cpp
  LIBS kevo_controls)
target_compile_definitions(e2e_shortcut_listener PRIVATE
  KEVO_E2E_GRAB_KEY="$<TARGET_FILE:kevo-e2e-grab-key>")
add_dependencies(e2e_shortcut_listener kevo-e2e-grab-key)

# The command channel with local pages and the built-in scheme, on the host.
kevo_add_e2e_test(e2e_command_channel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shortcuts/command_channel_test.cpp
  LIBS kevo_app kevo_host kevo_host_web kevo_embedded_permissions)

# Ctrl+Alt+V's handler against the host in the test's own process.
kevo_add_e2e_test(e2e_toggle_handler THREADED
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shortcuts/toggle_handler_test.cpp
  LIBS kevo_controls kevo_app kevo_host kevo_host_web)
