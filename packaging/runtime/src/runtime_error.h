// Failure text carried from where a problem is found to where it is printed.
#ifndef KEVO_RUNTIME_ERROR_H
#define KEVO_RUNTIME_ERROR_H

struct rt_error {
  char text[1024];
};

// Formats the failure text into err and returns -1, so callers can write `return rt_fail(...)`.
int rt_fail(struct rt_error* err, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Like rt_fail, followed by ": " and the text of errnum.
int rt_fail_errno(struct rt_error* err, int errnum, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#endif
