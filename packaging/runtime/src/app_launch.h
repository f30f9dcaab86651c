// Starting AppRun in the child process, with the variables an AppImage application expects.
#ifndef KEVO_RUNTIME_APP_LAUNCH_H
#define KEVO_RUNTIME_APP_LAUNCH_H

struct app_launch {
  const char* appdir;    // the mount point or the extracted copy: APPDIR
  const char* appimage;  // the image file, absolute, links resolved: APPIMAGE
  const char* owd;       // the directory the user started from: OWD (NULL leaves it unset)
  const char* argv0;     // the runtime's argv[0] as the user typed it: ARGV0
  const char* workdir;   // directory to start in, NULL to stay where the runtime was started
  int argc;
  char** argv;
};

// Sets the variables and replaces the process with AppRun; exits 127 (missing) or 126 (cannot
// be started) with a message when that fails.
_Noreturn void exec_app(const struct app_launch* launch);

#endif
