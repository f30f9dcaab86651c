// The runtime's parent process: starts the application, keeps the image served while it runs,
// and ends only once the application has exited and the mount is gone.
#ifndef KEVO_RUNTIME_SUPERVISOR_H
#define KEVO_RUNTIME_SUPERVISOR_H

#include <signal.h>

#include "app_launch.h"
#include "fuse_server.h"
#include "runtime_error.h"

// The signals the runtime holds back from its default action while the application runs.
// A termination request for the whole process group must not end the server before the
// application, or the application would lose its files mid-exit.
void supervisor_signal_set(sigset_t* set);

// Blocks the supervisor's signals from now on (call early, so nothing is lost between the mount
// and the start of the application). `previous` receives the mask to give the application.
void supervisor_block_signals(sigset_t* previous);

// Starts the application and waits for it. With a server, answers its requests until the
// application has exited and the file system is unmounted (waiting up to a few seconds for the
// application's leftover processes to let go of it, then detaching it). Stores the
// application's wait status.
int supervise_app(const struct app_launch* launch, const sigset_t* app_mask,
                  struct fuse_server* server, int* wait_status, struct rt_error* err);

#endif
