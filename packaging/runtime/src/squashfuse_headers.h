// squashfuse's headers define _POSIX_C_SOURCE themselves; the runtime is built with _GNU_SOURCE,
// which already implies a newer POSIX level, so drop the older definition around them.
#ifndef KEVO_RUNTIME_SQUASHFUSE_HEADERS_H
#define KEVO_RUNTIME_SQUASHFUSE_HEADERS_H

#pragma push_macro("_POSIX_C_SOURCE")
#undef _POSIX_C_SOURCE
#include <squashfuse/ll.h>
#pragma pop_macro("_POSIX_C_SOURCE")

#endif
