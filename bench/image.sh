#!/usr/bin/env bash
# Prints the image's size and, side by side, exec -> splash mapped and
# exec -> main shown for the image through FUSE, the image through its
# extract fallback and the plain binary, in a desktop session of its own, with
# n, the spread and the ratio to the binary (target: the image through FUSE at
# most 1.2 times the binary, warm).
#   bench/image.sh [bench-build-dir] [runs]
#   KEVO_IMAGE_BENCH_COLD=1 bench/image.sh ...   every start with a cold cache
# The bench tree is configured with -DKEVO_BUILD_BENCH=ON (Release); the image
# is made from its kevo-desktop-bench, as `make package` makes the release's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/bench}")
runs=${2:-5}
out=$build/bench/image
mkdir -p "$out"

cmake --build "$build" -j2 --target kevo-desktop-bench kevo-image-bench kevo-demo-server >/dev/null
cmake -S "$root/packaging/runtime" -B "$out/runtime" >/dev/null
cmake --build "$out/runtime" -j2 --target kevo_runtime >/dev/null
version=$(sed -n 's/^KEVO_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
"$root/packaging/make-appdir.sh" "$build/bench/kevo-desktop-bench" "$version" "$out/AppDir" >/dev/null
image=$out/KevoMusic-bench.AppImage
RUNTIME=$out/runtime/runtime-x86_64 "$root/packaging/runtime/make-appimage.sh" "$out/AppDir" "$image"

printf '%-22s %s\n' "image size" "$(($(stat -c %s "$image") / 1024 / 1024)) MiB ($(stat -c %s "$image") bytes; AppDir $(du -sm "$out/AppDir" | cut -f1) MiB)"
exec "$root/tests/e2e/session.sh" "$build/bench/kevo-image-bench" \
  "$build/demo/kevo-demo-server" "$root/demo/site" "$runs" 1.2 \
  "AppImage (FUSE)=$image" \
  "AppImage (extract)=APPIMAGE_EXTRACT_AND_RUN=1 $image" \
  "plain binary=$build/bench/kevo-desktop-bench"
