# Start-up from the image beside the plain binary (run by image.sh).
add_executable(kevo-image-bench ${CMAKE_CURRENT_LIST_DIR}/image_bench.cpp)
target_link_libraries(kevo-image-bench PRIVATE PkgConfig::X11 kevo_warnings)
target_compile_definitions(kevo-image-bench PRIVATE KEVO_BENCH_PORT=${KEVO_BENCH_PORT})
