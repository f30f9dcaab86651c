#!/bin/bash
# Packs an AppDir into a type-2 AppImage: the runtime followed directly by an LZ4 SquashFS image.
#
#   make-appimage.sh <AppDir> <out.AppImage>
#
# RUNTIME names the runtime to put in front (default: build/runtime/runtime-x86_64 of this
# repository, where CMakeLists.txt's build instructions put it); MKSQUASHFS the mksquashfs to use. The output is written under a
# temporary name and renamed into place, so a failed run leaves no partial image behind.
set -euo pipefail

usage() { echo "usage: $0 <AppDir> <out.AppImage>" >&2; exit 2; }
[ $# -eq 2 ] || usage
appdir=$1
out=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
runtime=${RUNTIME:-$repo/build/runtime/runtime-x86_64}
mksquashfs=${MKSQUASHFS:-mksquashfs}

[ -f "$runtime" ] || { echo "$0: no runtime at $runtime (build it, or set RUNTIME)" >&2; exit 1; }
[ -d "$appdir" ] || { echo "$0: $appdir is not a directory" >&2; exit 1; }
[ -x "$appdir/AppRun" ] || { echo "$0: $appdir/AppRun is missing or not executable" >&2; exit 1; }
command -v "$mksquashfs" >/dev/null || { echo "$0: mksquashfs not found (apt-get install squashfs-tools)" >&2; exit 1; }
if [ "$(od -An -tx1 -j8 -N3 "$runtime" | tr -d ' \n')" != "414902" ]; then
  echo "$0: $runtime is not a type-2 AppImage runtime (no AI\\x02 at offset 8)" >&2
  exit 1
fi

outdir=$(dirname -- "$out")
work=$(mktemp -d "$outdir/.make-appimage.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# LZ4 at its high-compression setting: a start reads about 150 MiB of the image through the mount,
# every block of it decompressed by the runtime on the way, and LZ4 decodes several times faster
# than zstd. That halves the runtime's CPU time per start, for an image about 30 % larger.
"$mksquashfs" "$appdir" "$work/tmp.sqfs" -comp lz4 -Xhc -b 128K -root-owned -noappend -quiet \
  -no-progress >&2
cat -- "$runtime" "$work/tmp.sqfs" > "$work/image"
chmod 0755 "$work/image"
mv -f -- "$work/image" "$out"
