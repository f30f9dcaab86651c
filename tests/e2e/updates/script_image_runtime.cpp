// Stands in for the application-image runtime in the update tests. A real
// image is the runtime followed by a SquashFS image; a test release is this
// program, marked like a runtime, followed by the SquashFS magic and a shell
// script, which it runs with the image path as $0 and the image's arguments.
// A NUL byte ends the script; what follows it (padding that makes a release
// large enough to watch its download) is not run.
// So the updater sees a file it accepts as an image, and the test still
// learns from the script how the restart started it.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "update/image_format.h"

int main(int argc, char** argv) {
  const auto offset = kevo::update::squashfs_offset("/proc/self/exe");
  if (!offset) {
    std::fprintf(stderr, "script image: %s\n", offset.error().text.c_str());
    return 127;
  }
  std::ifstream self("/proc/self/exe", std::ios::binary);
  self.seekg(static_cast<std::streamoff>(*offset + 4));  // past the magic
  std::string script;
  std::getline(self, script, '\0');
  std::vector<char*> args{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                          const_cast<char*>(script.c_str())};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv("/bin/sh", args.data());
  std::perror("script image: /bin/sh");
  return 127;
}
