// Filling the kernel's page cache with the files the application opens, ahead of its reads.
//
// A start faults in its libraries page by page, and every fault the page cache cannot answer
// waits for a request to this process and a decompression. A thread of its own decompresses each
// file the application opens, whole, and stores it into the kernel's cache for that file, so that
// most faults are answered by the kernel alone while the application runs on other cores.
#ifndef KEVO_RUNTIME_PAGE_PUSH_H
#define KEVO_RUNTIME_PAGE_PUSH_H

#include <stdbool.h>

#include "squashfuse_headers.h"

struct page_push;

// Prepares pushing files of the image open in `fs` through `session`. The thread starts with the
// first file queued. Returns NULL when it cannot be prepared; the mount works without it, only
// slower.
struct page_push* page_push_new(const sqfs* fs, struct fuse_session* session);

// Queues the file behind `ino` (the image's inode `id`) unless it was queued before. Called from
// the thread that answers requests, when the kernel opens the file.
void page_push_file(struct page_push* push, fuse_ino_t ino, sqfs_inode_id id);

// Stops the thread, waits for it, and frees everything. Accepts NULL.
void page_push_free(struct page_push* push);

#endif
