option(KEVO_WERROR "Treat compiler warnings as errors" OFF)

add_library(kevo_warnings INTERFACE)
target_compile_options(kevo_warnings INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${KEVO_WERROR}>:-Werror>)
