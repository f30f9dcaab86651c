// Reads an image back with Debian's libappimage and prints what it sees:
//   type=<appimage_get_type> offset=<appimage_get_payload_offset>
#include <appimage/appimage.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
    return 2;
  }
  int type = appimage_get_type(argv[1], false);
  off_t offset = appimage_get_payload_offset(argv[1]);
  printf("type=%d offset=%lld\n", type, (long long)offset);
  return 0;
}
