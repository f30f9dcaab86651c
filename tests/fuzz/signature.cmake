# The minisign readers: base64 (canonical texts only), public key,
# signature, verification. The fuzzing flags come from the tree that
# includes this file.
add_executable(fuzz_signature ${CMAKE_CURRENT_LIST_DIR}/signature_fuzz.cpp)
target_link_libraries(fuzz_signature PRIVATE kevo_update_install PkgConfig::SODIUM)
