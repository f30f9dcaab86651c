// Removing a directory tree the runtime created, without ever following a symbolic link in it.
#ifndef KEVO_RUNTIME_REMOVE_TREE_H
#define KEVO_RUNTIME_REMOVE_TREE_H

#include "runtime_error.h"

// Removes `path` and everything below it. Directories inside are made writable first (an image
// may carry read-only ones); links are removed, never followed.
int remove_tree(const char* path, struct rt_error* err);

#endif
