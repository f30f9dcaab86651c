#!/usr/bin/env bash
# Points a copy of libwebkit2gtk-4.1 at helper processes beside it in the
# image instead of the system's:
#
#   packaging/relocate-webkit.sh usr/lib/libwebkit2gtk-4.1.so.0
#
# WebKitGTK starts WebKitWebProcess and WebKitNetworkProcess, and loads its
# injected bundle, from a directory compiled into the library; Debian's build
# takes no environment override for it. Every occurrence of that directory is
# rewritten in place with a string of the same length, "/usr" becoming "././",
# which makes it relative: AppRun starts the shell in $APPDIR/usr, where
# "././/lib/x86_64-linux-gnu/webkit2gtk-4.1" is the helpers' directory in the
# image. The shell must therefore never change its working directory.
#
# Fails, leaving the file as it was, unless the directory occurs in the
# library, and checks afterwards that the file has kept its size and that no
# occurrence is left.
set -euo pipefail

library=${1:?usage: relocate-webkit.sh LIBWEBKIT}
system_dir=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1
image_dir=././/lib/x86_64-linux-gnu/webkit2gtk-4.1

count() {  # count <file> <string>: occurrences of the bytes of <string>
  { grep -a -o -F -- "$2" "$1" || true; } | wc -l
}

before=$(count "$library" "$system_dir")
if [ "$before" -eq 0 ]; then
  echo "relocate-webkit: '$system_dir' does not occur in $library;" \
    "this WebKit finds its helpers differently (see packaging/README.md)" >&2
  exit 1
fi
size=$(stat -c %s "$library")
work="$library.relocating"
cp "$library" "$work"
trap 'rm -f "$work"' EXIT
SYSTEM_DIR=$system_dir IMAGE_DIR=$image_dir perl -0777 -pi -e \
  's/\Q$ENV{SYSTEM_DIR}\E/$ENV{IMAGE_DIR}/g' "$work"

if [ "$(stat -c %s "$work")" -ne "$size" ] || [ "$(count "$work" "$system_dir")" -ne 0 ] ||
  [ "$(count "$work" "$image_dir")" -ne "$before" ]; then
  echo "relocate-webkit: the rewrite of $library did not come out as expected" >&2
  exit 1
fi
mv "$work" "$library"
trap - EXIT
