// The image file this runtime was started from, and where its SquashFS part begins.
#ifndef KEVO_RUNTIME_SELF_IMAGE_H
#define KEVO_RUNTIME_SELF_IMAGE_H

#include <limits.h>
#include <stdint.h>

#include "runtime_error.h"

struct self_image {
  int fd;               // the running file itself, kept open: an update may rename over the path
  char path[PATH_MAX];  // absolute, symbolic links resolved
  uint64_t file_size;
  uint64_t offset;  // first byte after the ELF runtime
};

// Opens the running executable and computes the payload offset from its ELF headers.
int self_image_open(struct self_image* image, struct rt_error* err);

// Checks that a usable zstd SquashFS image starts at the offset.
int self_image_check_payload(const struct self_image* image, struct rt_error* err);

#endif
