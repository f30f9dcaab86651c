/*
 * Turns the current process into AppRun: environment first, then working directory, then
 * arguments, and exec last.
 */
#define _GNU_SOURCE
#include "app_launch.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

_Noreturn void exec_app(const struct app_launch* launch) {
  char apprun[PATH_MAX];
  snprintf(apprun, sizeof apprun, "%s/AppRun", launch->appdir);

  /* An ignored signal stays ignored across exec, so the default is restored for the application. */
  signal(SIGPIPE, SIG_DFL);
  setenv("APPIMAGE", launch->appimage, 1);
  setenv("APPDIR", launch->appdir, 1);
  setenv("ARGV0", launch->argv0, 1);
  if (launch->owd != NULL) setenv("OWD", launch->owd, 1);
  if (launch->workdir != NULL && chdir(launch->workdir) != 0) {
    fprintf(stderr, "cannot change into %s: %s\n", launch->workdir, strerror(errno));
    _exit(126);
  }

  /* Two extra slots: AppRun's path in front and calloc's NULL at the end. Three arguments need
     five. */
  char** argv = calloc((size_t)launch->argc + 2, sizeof *argv);
  if (argv == NULL) _exit(126);
  argv[0] = apprun;
  for (int i = 0; i < launch->argc; ++i) argv[i + 1] = launch->argv[i];
  execv(apprun, argv);
  int saved = errno;
  fprintf(stderr, "cannot start %s: %s\n", apprun, strerror(saved));
  _exit(saved == ENOENT ? 127 : 126);
}
