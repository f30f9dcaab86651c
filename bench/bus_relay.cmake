# The session bus reached through the relay beside directly, and the second
# start of a session without the variable (run by bus_relay.sh).
add_executable(kevo-bus-relay-bench ${CMAKE_CURRENT_LIST_DIR}/bus_relay_bench.cpp)
target_link_libraries(kevo-bus-relay-bench PRIVATE kevo_host_core PkgConfig::GIO kevo_warnings)
target_compile_definitions(kevo-bus-relay-bench PRIVATE
  KEVO_BENCH_SHELL="$<TARGET_FILE:kevo-desktop-bench>")
