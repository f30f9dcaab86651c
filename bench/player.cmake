# The media player beside the web engine's own (run by player.sh); uses the
# benchmark shell and the floor program of shortcuts.cmake.
add_executable(kevo-player-bench ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp)
target_link_libraries(kevo-player-bench PRIVATE PkgConfig::SOUP PkgConfig::GIO kevo_warnings)
target_compile_definitions(kevo-player-bench PRIVATE
  KEVO_BENCH_PORT=${KEVO_BENCH_PORT}
  KEVO_BENCH_SHELL="$<TARGET_FILE:kevo-desktop-bench>"
  KEVO_BENCH_FLOOR="$<TARGET_FILE:kevo-floor>")
