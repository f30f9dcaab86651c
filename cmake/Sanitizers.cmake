# The test tree builds with AddressSanitizer and UndefinedBehaviorSanitizer
# (ON); the tree nested in it (tests/tsan/tree.cmake) with ThreadSanitizer
# (`thread`), which cannot be combined with AddressSanitizer. The release build
# used by `make run` and the benchmarks has none (OFF).
set(KEVO_SANITIZE OFF CACHE STRING "Sanitizers: ON (address and undefined), thread, or OFF")

if(KEVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Our hand-offs to GLib's main loop and thread pool, told to the sanitizer
  # (tests/tsan/glib_handoffs.cpp); every target made after this links them,
  # the web module too, which so has its own copy of these stateless wrappers.
  # The wrappers are linked in whether a program calls them or not: the linker
  # checks the references of GLib's own libraries under the wrapped names too.
  set(handoffs g_idle_add_full g_timeout_add_full g_thread_pool_new g_thread_pool_push)
  foreach(handoff IN LISTS handoffs)
    add_link_options(LINKER:--wrap=${handoff} LINKER:--undefined=__wrap_${handoff})
  endforeach()
  add_library(kevo_tsan_glib_handoffs STATIC ${PROJECT_SOURCE_DIR}/tests/tsan/glib_handoffs.cpp)
  set_target_properties(kevo_tsan_glib_handoffs PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(kevo_tsan_glib_handoffs PRIVATE PkgConfig::GLIB kevo_warnings)
  link_libraries(kevo_tsan_glib_handoffs)
elseif(KEVO_SANITIZE)
  # The vptr check is left out: WebKit and JavaScriptCore are built without
  # RTTI, and the shared_ptr control blocks they create can be released through
  # libstdc++'s inline code in our binary (the dynamic linker resolves the weak
  # symbol to our instrumented copy), which the check then reports as an object
  # with an invalid vptr although nothing is wrong.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
