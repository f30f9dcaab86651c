# Unit tests run under AddressSanitizer and UndefinedBehaviorSanitizer; the
# release build used by `make run` and the benchmarks turns this off.
option(KEVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# The vptr check is left out: WebKit and JavaScriptCore are built without
# RTTI, and the shared_ptr control blocks they create can be released through
# libstdc++'s inline code in our binary (the dynamic linker resolves the weak
# symbol to our instrumented copy), which the check then reports as an object
# with an invalid vptr although nothing is wrong.
if(KEVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
