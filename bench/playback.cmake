# CPU time of the tree while the demo page plays, beside the floor (run by playback.sh).
add_executable(kevo-playback-bench ${CMAKE_CURRENT_LIST_DIR}/playback_bench.cpp)
target_link_libraries(kevo-playback-bench PRIVATE PkgConfig::X11 PkgConfig::XTST kevo_warnings)
target_compile_definitions(kevo-playback-bench PRIVATE KEVO_BENCH_PORT=${KEVO_BENCH_PORT})
