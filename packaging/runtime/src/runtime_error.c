/*
 * Formats failure messages into the fixed buffer of rt_error, cutting off what does not fit.
 */
#define _GNU_SOURCE
#include "runtime_error.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

int rt_fail(struct rt_error* err, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vsnprintf(err->text, sizeof err->text, fmt, args);
  va_end(args);
  return -1;
}

int rt_fail_errno(struct rt_error* err, int errnum, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int used = vsnprintf(err->text, sizeof err->text, fmt, args);
  va_end(args);
  /* `used` is the length the whole message needed; if it was cut, no room is left for the errno
     text. */
  if (used >= 0 && (size_t)used < sizeof err->text) {
    snprintf(err->text + used, sizeof err->text - (size_t)used, ": %s", strerror(errnum));
  }
  return -1;
}
