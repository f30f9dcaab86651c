// Private per-run directories below the temporary directory: the mount point and the fallback
// extraction target.
#ifndef KEVO_RUNTIME_PRIVATE_DIR_H
#define KEVO_RUNTIME_PRIVATE_DIR_H

#include <stddef.h>

#include "runtime_error.h"

// The mount point prefix is what the application's updater looks for to tell that it runs from
// a mounted image, so it must stay `.mount_`.
#define MOUNT_DIR_PREFIX ".mount_"
#define EXTRACT_DIR_PREFIX ".extract_"

// Creates "<tmp>/<prefix><tag>XXXXXX" with mode 0700, where <tmp> is $TMPDIR when it names an
// existing directory by an absolute path, else /tmp, and <tag> is the first six characters of the
// image's file name that are safe in a path.
int make_private_dir(const char* prefix, const char* image_path, char* out, size_t out_size,
                     struct rt_error* err);

#endif
