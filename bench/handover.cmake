# A second launch handing over to a running shell (run by handover.sh).
add_executable(kevo-handover-bench ${CMAKE_CURRENT_LIST_DIR}/handover_bench.cpp)
target_link_libraries(kevo-handover-bench PRIVATE PkgConfig::X11 kevo_warnings)
