/*
 * Turns the command line into one action, looking only at the first argument. Without the prefix
 * every argument goes to the application; with it, the rest of the word is looked up in a table
 * giving the action and how many arguments may follow. `out` starts as a plain run, so later
 * branches set only what differs.
 */
#include "options.h"

#include <string.h>

static const char kPrefix[] = "--appimage-";

int parse_options(int argc, char** argv, const char* extract_and_run_env,
                  struct runtime_options* out, struct rt_error* err) {
  *out = (struct runtime_options){ACTION_RUN, NULL, argc > 1 ? argc - 1 : 0, argv + 1};
  if (argc < 2 || strncmp(argv[1], kPrefix, sizeof kPrefix - 1) != 0) {
    if (extract_and_run_env != NULL && strcmp(extract_and_run_env, "1") == 0)
      out->action = ACTION_EXTRACT_AND_RUN;
    return 0;
  }

  static const struct {
    const char* name;
    enum runtime_action action;
    int max_extra;  // -1: the rest goes to the application
  } known[] = {
      {"extract", ACTION_EXTRACT, 1}, {"extract-and-run", ACTION_EXTRACT_AND_RUN, -1},
      {"offset", ACTION_OFFSET, 0},   {"help", ACTION_HELP, 0},
      {"version", ACTION_VERSION, 0},
  };
  const char* name = argv[1] + sizeof kPrefix - 1;
  int extra = argc - 2;
  for (unsigned i = 0; i < sizeof known / sizeof known[0]; ++i) {
    if (strcmp(name, known[i].name) != 0) continue;
    // With "--appimage-extract a b", extra is 2 and the limit 1, so it fails; -1 switches the
    // limit off.
    if (known[i].max_extra >= 0 && extra > known[i].max_extra)
      return rt_fail(err, "too many arguments for %s (see --appimage-help)", argv[1]);
    out->action = known[i].action;
    out->app_argc = known[i].max_extra < 0 ? extra : 0;
    out->app_argv = argv + 2;
    if (known[i].action == ACTION_EXTRACT && extra == 1) out->pattern = argv[2];
    return 0;
  }
  return rt_fail(err, "unknown option %s (see --appimage-help)", argv[1]);
}
