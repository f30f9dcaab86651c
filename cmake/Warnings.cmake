option(KEVO_WERROR "Treat compiler warnings as errors" OFF)

add_library(kevo_warnings INTERFACE)
target_compile_options(kevo_warnings INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${KEVO_WERROR}>:-Werror>)
# g++ 12's optimiser reports overlaps and out-of-bounds copies inside
# libstdc++'s own string and vector code that cannot happen ("." + s, a vector
# filled from a braced list; GCC bugs 105329, 105651, 107852). In optimised
# builds they stay warnings rather than errors; unoptimised builds keep them as
# errors, and later compilers are not affected.
set(kevo_gcc12_optimised
  "$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>")
target_compile_options(kevo_warnings INTERFACE
  $<$<AND:$<BOOL:${KEVO_WERROR}>,${kevo_gcc12_optimised}>:-Wno-error=restrict -Wno-error=array-bounds>)
