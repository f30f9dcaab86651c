# The floor program and the key-latency benchmark (run by key_latency.sh).
set(KEVO_BENCH_PORT 47321)

add_executable(kevo-floor ${CMAKE_CURRENT_LIST_DIR}/floor.cpp)
target_link_libraries(kevo-floor PRIVATE PkgConfig::GTK PkgConfig::WEBKIT kevo_warnings)

# A shell pointed at the benchmark's own page server on loopback.
kevo_add_shell(kevo-desktop-bench
  SHELL_URL "http://127.0.0.1:${KEVO_BENCH_PORT}"
  IDENTIFIER "app.kevomusic.bench.desktop"
  ENDPOINT "${KEVO_UPDATE_ENDPOINT}"
  PUBKEY "${KEVO_UPDATE_PUBKEY}"
  VERSION "${KEVO_VERSION}")

add_executable(kevo-key-latency ${CMAKE_CURRENT_LIST_DIR}/key_latency.cpp)
target_link_libraries(kevo-key-latency PRIVATE PkgConfig::SOUP PkgConfig::X11 PkgConfig::XTST
  PkgConfig::GLIB kevo_base kevo_warnings)
target_compile_definitions(kevo-key-latency PRIVATE
  KEVO_BENCH_PORT=${KEVO_BENCH_PORT}
  KEVO_BENCH_SHELL="$<TARGET_FILE:kevo-desktop-bench>"
  KEVO_BENCH_FLOOR="$<TARGET_FILE:kevo-floor>")
