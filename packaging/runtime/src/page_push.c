/*
 * Copies whole files into the kernel's page cache from a background thread. The request thread
 * appends to a growing array under `lock` and signals `wake`; the worker takes entries in order,
 * reads each through its own image state and stores it piece by piece through the shared session.
 * The session must therefore outlive the worker, which page_push_free stops and joins before it
 * frees anything.
 */
#define _GNU_SOURCE
#include "page_push.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/stat.h>

// Stored a piece at a time: one request to the kernel each, and the buffer stays small.
enum { PIECE = 1 << 20 };

struct pushed_file {
  fuse_ino_t ino;
  sqfs_inode_id id;
};

struct page_push {
  // An image state of the thread's own: squashfuse's caches are not shared between threads.
  sqfs fs;
  struct fuse_session* session;
  pthread_mutex_t lock;
  pthread_cond_t wake;
  // Every file ever queued, in order; those before `next` have been taken.
  struct pushed_file* files;
  size_t count, capacity, next;
  bool started;
  // Atomic because push_one reads it between pieces without holding the lock.
  atomic_bool stop;
  pthread_t thread;
};

struct page_push* page_push_new(const sqfs* fs, struct fuse_session* session) {
  struct page_push* push = calloc(1, sizeof *push);
  if (push == NULL) return NULL;
  if (sqfs_init(&push->fs, fs->fd, fs->offset) != SQFS_OK) {
    free(push);
    return NULL;
  }
  push->session = session;
  pthread_mutex_init(&push->lock, NULL);
  pthread_cond_init(&push->wake, NULL);
  atomic_init(&push->stop, false);
  return push;
}

enum outcome { PUSHED, SKIPPED, DISCONNECTED };

static enum outcome push_one(struct page_push* push, struct pushed_file file, char* piece) {
  sqfs_inode inode;
  if (sqfs_inode_get(&push->fs, &inode, file.id) != SQFS_OK) return SKIPPED;
  if (!S_ISREG(sqfs_mode(inode.base.inode_type))) return SKIPPED;
  uint64_t size = inode.xtra.reg.file_size;
  // A file of 2.5 MiB goes out as 1 MiB at 0, 1 MiB at 1 MiB and 0.5 MiB at 2 MiB. Checking `stop`
  // before each piece keeps page_push_free from waiting for the rest of a large file.
  for (uint64_t at = 0; at < size && !atomic_load(&push->stop); at += PIECE) {
    sqfs_off_t got = size - at < PIECE ? (sqfs_off_t)(size - at) : PIECE;
    if (sqfs_read_range(&push->fs, &inode, (sqfs_off_t)at, &got, piece) != SQFS_OK || got <= 0)
      return SKIPPED;
    struct fuse_bufvec data = FUSE_BUFVEC_INIT((size_t)got);
    data.buf[0].mem = piece;
    int stored = fuse_lowlevel_notify_store(push->session, file.ino, (off_t)at, &data, 0);
    // The kernel no longer knows the inode (it was forgotten): nothing to fill for it.
    if (stored == -ENOENT) return SKIPPED;
    // Any other error counts as a lost connection and ends the worker for good; `started` stays
    // true, so no second thread is made and the join still works.
    if (stored != 0) return DISCONNECTED;
  }
  return PUSHED;
}

static void* push_files(void* arg) {
  struct page_push* push = arg;
  char* piece = malloc(PIECE);
  if (piece == NULL) return NULL;
  pthread_mutex_lock(&push->lock);
  for (;;) {
    while (!atomic_load(&push->stop) && push->next == push->count)
      pthread_cond_wait(&push->wake, &push->lock);
    if (atomic_load(&push->stop)) break;
    struct pushed_file file = push->files[push->next++];
    // The file is copied out and the lock dropped while it is pushed: the request thread can go on
    // queueing, and may move the array with realloc meanwhile.
    pthread_mutex_unlock(&push->lock);
    enum outcome outcome = push_one(push, file, piece);
    pthread_mutex_lock(&push->lock);
    if (outcome == DISCONNECTED) break;
  }
  pthread_mutex_unlock(&push->lock);
  free(piece);
  return NULL;
}

// With every signal blocked: the process's signals are the supervisor's to take.
static bool start_thread(struct page_push* push) {
  sigset_t all, previous;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so blocking before pthread_create leaves no moment
  // in which it could take a signal.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  bool started = pthread_create(&push->thread, NULL, push_files, push) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, NULL);
  return started;
}

void page_push_file(struct page_push* push, fuse_ino_t ino, sqfs_inode_id id) {
  if (push == NULL) return;
  pthread_mutex_lock(&push->lock);
  bool queued = false;
  // Entries already taken stay in the array, so this search also finds files pushed earlier and
  // does not push them twice.
  for (size_t i = 0; i < push->count && !queued; ++i) queued = push->files[i].ino == ino;
  if (!queued && push->count == push->capacity) {
    // Room grows 256, 512, 1024 and so on. If realloc fails the old array stays valid and this
    // file is simply not queued.
    size_t capacity = push->capacity != 0 ? 2 * push->capacity : 256;
    struct pushed_file* grown = realloc(push->files, capacity * sizeof *grown);
    if (grown != NULL) {
      push->files = grown;
      push->capacity = capacity;
    }
  }
  if (!queued && push->count < push->capacity) {
    push->files[push->count++] = (struct pushed_file){ino, id};
    // The new thread blocks on the lock until this function releases it, then finds the entry. If
    // it cannot be started, the next new file tries again.
    if (!push->started) push->started = start_thread(push);
    pthread_cond_signal(&push->wake);
  }
  pthread_mutex_unlock(&push->lock);
}

void page_push_free(struct page_push* push) {
  if (push == NULL) return;
  pthread_mutex_lock(&push->lock);
  // Set under the lock, so it cannot fall between the worker's check of `stop` and its wait, where
  // the signal would be lost.
  atomic_store(&push->stop, true);
  pthread_cond_signal(&push->wake);
  bool started = push->started;
  pthread_mutex_unlock(&push->lock);
  if (started) pthread_join(push->thread, NULL);
  pthread_cond_destroy(&push->wake);
  pthread_mutex_destroy(&push->lock);
  free(push->files);
  sqfs_destroy(&push->fs);
  free(push);
}
