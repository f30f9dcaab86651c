option(KEVO_WERROR "Treat compiler warnings as errors" OFF)

add_library(kevo_warnings INTERFACE)
target_compile_options(kevo_warnings INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${KEVO_WERROR}>:-Werror>)
# g++ 12's optimiser reports overlaps, out-of-bounds accesses and overflows
# inside libstdc++'s own string and vector code that cannot happen ("." + s, a
# vector filled from a braced list; GCC bugs 105329, 105651, 107852). Its
# optimised builds leave these checks out, so that a release build says
# nothing false, with or without warnings as errors; unoptimised builds keep
# them (as errors in the test build), and later compilers are not affected.
set(kevo_gcc12_optimised
  "$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>")
target_compile_options(kevo_warnings INTERFACE
  $<${kevo_gcc12_optimised}:-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow>)
