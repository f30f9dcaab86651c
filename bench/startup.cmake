# Start-up and memory beside the floor (run by startup.sh).
add_executable(kevo-startup-bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(kevo-startup-bench PRIVATE PkgConfig::X11 kevo_warnings)
target_compile_definitions(kevo-startup-bench PRIVATE KEVO_BENCH_PORT=${KEVO_BENCH_PORT})
