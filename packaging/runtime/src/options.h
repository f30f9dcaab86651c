// The runtime's own command line: only a first argument starting with --appimage- is ours.
#ifndef KEVO_RUNTIME_OPTIONS_H
#define KEVO_RUNTIME_OPTIONS_H

#include "runtime_error.h"

enum runtime_action {
  ACTION_RUN,
  ACTION_EXTRACT,
  ACTION_EXTRACT_AND_RUN,
  ACTION_OFFSET,
  ACTION_HELP,
  ACTION_VERSION,
};

struct runtime_options {
  enum runtime_action action;
  const char* pattern;  // ACTION_EXTRACT: shell pattern of the paths to extract, or NULL for all
  int app_argc;         // arguments passed on to AppRun
  char** app_argv;
};

// `extract_and_run_env` is the value of APPIMAGE_EXTRACT_AND_RUN (NULL when unset); "1" turns a
// plain run into an extract-and-run.
int parse_options(int argc, char** argv, const char* extract_and_run_env,
                  struct runtime_options* out, struct rt_error* err);

#endif
