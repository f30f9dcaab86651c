#!/usr/bin/env bash
# `make package`: the release build of the shell, its AppDir and the image
# build/KevoMusic-<version>-x86_64.AppImage; with MINISIGN_KEY (the path of the
# release secret key, which never enters the repository) also the image's
# signature and the release manifest build/latest.json, whose download URL is
# RELEASE_URL.
#
#   packaging/make-package.sh            # image only
#   MINISIGN_KEY=~/keys/release.key RELEASE_URL=https://updates.kevomusic.example/releases/KevoMusic-1.55.1-x86_64.AppImage \
#     packaging/make-package.sh
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${JOBS:-2}
release=build/release

fail() {
  echo "make package: $*" >&2
  exit 1
}
if [ -n "${MINISIGN_KEY:-}" ]; then
  [ -f "$MINISIGN_KEY" ] || fail "MINISIGN_KEY='$MINISIGN_KEY' is not a file"
  [ -n "${RELEASE_URL:-}" ] || fail "RELEASE_URL (where the update host serves the image) is not set"
  case $(realpath "$MINISIGN_KEY") in
    "$repo"/*) fail "the secret key lies inside the repository; keep it elsewhere" ;;
  esac
fi

# One line a step; the compilers' output goes to a log beside each build.
tools/logged-step.sh "$release/build.log" "Building the shell in $release" bash -c \
  "cmake -S . -B '$release' -DCMAKE_BUILD_TYPE=Release -DKEVO_BUILD_TESTS=OFF &&
   cmake --build '$release' -j'$jobs' --target kevo-desktop"
tools/logged-step.sh build/runtime/build.log "Building the image runtime in build/runtime" bash -c \
  "cmake -S packaging/runtime -B build/runtime &&
   cmake --build build/runtime -j'$jobs' --target kevo_runtime"

version=$(sed -n 's/^KEVO_VERSION:[A-Z]*=//p' "$release/CMakeCache.txt")
image=build/KevoMusic-$version-x86_64.AppImage
packaging/make-appdir.sh "$release/src/kevo-desktop" "$version" "$release/AppDir"
RUNTIME=build/runtime/runtime-x86_64 packaging/runtime/make-appimage.sh "$release/AppDir" "$image"
echo "image: $image ($(stat -c %s "$image") bytes)"

if [ -n "${MINISIGN_KEY:-}" ]; then
  packaging/sign-release.sh "$image" "$version" "$RELEASE_URL" "$MINISIGN_KEY" build/latest.json
  echo "signature: $image.minisig"
  echo "manifest: build/latest.json"
fi
