# The media player end to end: the real shell on the session's private bus, fixture pages
# that play audio, and a client of our own and playerctl on the other side.
kevo_add_e2e_test(e2e_player TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/player/player_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/player/mpris_client.cpp
  LIBS kevo_e2e_desktop_shell_support kevo_e2e_tray_watcher kevo_test_private_bus)
target_include_directories(e2e_player PRIVATE ${CMAKE_CURRENT_LIST_DIR}/player)
