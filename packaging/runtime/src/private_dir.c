/*
 * Builds a template from the temporary directory, the prefix and a tag taken from the image's
 * name, and lets mkdtemp replace the six X's and create the directory. On success `out` holds the
 * final path, which the caller has to remove.
 */
#define _GNU_SOURCE
#include "private_dir.h"

#include <errno.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static const char* temp_root(void) {
  const char* dir = getenv("TMPDIR");
  struct stat st;
  if (dir != NULL && dir[0] == '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  return "/tmp";
}

static bool safe_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

int make_private_dir(const char* prefix, const char* image_path, char* out, size_t out_size,
                     struct rt_error* err) {
  const char* base = strrchr(image_path, '/');
  base = base != NULL ? base + 1 : image_path;
  char tag[7];
  size_t n = 0;
  /* Other characters become '_' instead of being dropped: "My App.AppImage" gives the tag
     "My_App". */
  for (; n < sizeof tag - 1 && base[n] != '\0'; ++n)
    tag[n] = safe_name_char(base[n]) ? base[n] : '_';
  tag[n] = '\0';

  const char* root = temp_root();
  int len = snprintf(out, out_size, "%s%s%s%sXXXXXX", root,
                     root[strlen(root) - 1] == '/' ? "" : "/", prefix, tag);
  /* snprintf returns the length it needed, so a cut-off template is refused before mkdtemp sees
     it. */
  if (len < 0 || (size_t)len >= out_size)
    return rt_fail(err, "the temporary directory path %s is too long", root);
  if (mkdtemp(out) == NULL)
    return rt_fail_errno(err, errno, "cannot create a directory in %s", root);
  return 0;
}
