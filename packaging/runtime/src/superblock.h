// Sanity checks on the SquashFS superblock before any of the image is trusted.
#ifndef KEVO_RUNTIME_SUPERBLOCK_H
#define KEVO_RUNTIME_SUPERBLOCK_H

#include <stdint.h>

#include "runtime_error.h"

enum { SQUASHFS_SUPERBLOCK_SIZE = 96 };

// Checks the superblock read from `offset` of a file of `file_size` bytes: the magic, version
// 4.0, zstd compression, a consistent block size, and that the whole image (bytes_used) and each
// of its tables lie inside the file. `sb` holds min(96, file_size - offset) bytes.
int squashfs_check_superblock(const unsigned char* sb, uint64_t offset, uint64_t file_size,
                              struct rt_error* err);

#endif
