# kevo_add_records(<target> SHELL_URL .. IDENTIFIER .. ENDPOINT .. PUBKEY .. VERSION ..)
# The settings record of one build variant, with the build-time values
# compiled in.
function(kevo_add_records target)
  set(out_dir ${CMAKE_BINARY_DIR}/variants/${target})
  kevo_generate_settings(${out_dir} ${ARGN})
  add_library(${target} STATIC ${PROJECT_SOURCE_DIR}/src/embedded/records.cpp)
  target_include_directories(${target} PRIVATE ${out_dir})
  kevo_public_headers(${target} HEADERS embedded/default_window_icon.inc)
  target_link_libraries(${target} PUBLIC kevo_base nlohmann_json::nlohmann_json
    PRIVATE kevo_warnings)
endfunction()
