# Unit tests run under AddressSanitizer and UndefinedBehaviorSanitizer; the
# release build used by `make run` and the benchmarks turns this off.
option(KEVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(KEVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
