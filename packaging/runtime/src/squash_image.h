// The SquashFS part of the image, opened through squashfuse.
#ifndef KEVO_RUNTIME_SQUASH_IMAGE_H
#define KEVO_RUNTIME_SQUASH_IMAGE_H

#include <stdint.h>

#include "runtime_error.h"
#include "squashfuse_headers.h"

// Opens the SquashFS image at `offset` of the file open as fd. The low-level FUSE state in the
// result is initialised later, and only when the image gets mounted.
int squash_image_open(int fd, uint64_t offset, sqfs_ll** out, struct rt_error* err);

// Checks that the image has an AppRun at its top that can be started: a file or a link.
int squash_image_check_apprun(sqfs* fs, struct rt_error* err);

// The failure text for a squashfuse error code.
const char* squash_error_text(sqfs_err code);

#endif
