// Copying the image's tree to a directory on disk.
//
// Nothing is ever written outside the destination: every name in the image is checked before
// anything is written (no empty names, no "." or "..", no slashes), every file is created relative
// to an open descriptor of its parent directory, directories are opened without following links,
// and files and links are written under a temporary name and renamed into place, so an existing
// link at the target is replaced rather than written through, and no half-written file is left
// under a final name.
#ifndef KEVO_RUNTIME_EXTRACT_H
#define KEVO_RUNTIME_EXTRACT_H

#include <stdbool.h>

#include "runtime_error.h"
#include "squashfuse_headers.h"

struct extract_stats {
  unsigned long entries;  // files, links and directories selected
  unsigned long skipped;  // device nodes, fifos and sockets, which are never created
};

// Walks the whole image without writing: fails on an unsafe name or an unreadable directory, and
// counts the entries that `pattern` selects (NULL selects everything). A pattern is a shell
// wildcard matched against the path inside the image ("usr/bin/*"); a selected directory brings
// everything below it.
int extract_check(sqfs* fs, const char* pattern, struct extract_stats* stats, struct rt_error* err);

// Asked between entries; when it returns true the extraction stops (cleanly, between files).
typedef bool (*extract_stop_fn)(void);

// Writes the selected entries below the directory open as dest_fd (`dest_name` names it in
// messages). Run extract_check first.
int extract_write(sqfs* fs, int dest_fd, const char* dest_name, const char* pattern,
                  extract_stop_fn stop_requested, struct extract_stats* stats,
                  struct rt_error* err);

#endif
