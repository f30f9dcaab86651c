# Repeated starts with a deadline on a loaded machine (run by startup_stall.sh).
add_executable(kevo-stall-bench ${CMAKE_CURRENT_LIST_DIR}/stall_bench.cpp)
target_link_libraries(kevo-stall-bench PRIVATE PkgConfig::X11 kevo_warnings)
target_compile_definitions(kevo-stall-bench PRIVATE KEVO_BENCH_PORT=${KEVO_BENCH_PORT})
