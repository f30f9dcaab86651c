#!/usr/bin/env bash
# Checks of the shell's image: builds the runtime and two images from the
# end-to-end shells of a configured and built tree (this version and one
# newer), then checks what the AppDir holds, reads the images back with
# libappimage, runs them in desktop sessions (packaging/tests/image_test.cpp)
# and in a bare Debian (smoke-chroot.sh).
#
#   packaging/tests/run.sh [BUILD_DIR]     # default: build/test
#
# Needs root (FUSE, mount namespaces, the chroot). Each check prints "ok" or
# "FAIL"; the last line counts them, and the status is non-zero on a failure.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
packaging=$(dirname "$here")
repo=$(dirname "$packaging")
build=$(realpath -m "${1:-$repo/build/test}")
out=$build/packaging
app_id=app.kevomusic.desktop

passed=0
failed=0
ok() { echo "ok - $1"; passed=$((passed + 1)); }
fail() { echo "FAIL - $1${2:+: $2}"; failed=$((failed + 1)); }
check() {  # check NAME COMMAND...: ok when the command succeeds
  local name=$1
  shift
  if "$@"; then ok "$name"; else fail "$name"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

if [ "$(id -u)" -ne 0 ]; then
  fail "the image checks run as root" "they mount images and make a chroot"
  finish
fi
shell=$build/tests/e2e/kevo-desktop-e2e
next_shell=$build/tests/kevo-desktop-e2e-next
tester=$build/tests/kevo-image-test
for program in "$shell" "$next_shell" "$tester" "$build/demo/kevo-demo-server"; do
  if [ ! -x "$program" ]; then
    fail "the tree is built" "$program is missing (cmake --build $build)"
    finish
  fi
done
version=$(sed -n 's/^KEVO_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
next_version=$(sed -n 's/^.* version = "\(.*\)";$/\1/p' \
  "$build/variants/kevo-desktop-e2e-next_records/kevo_build_settings.h")
mkdir -p "$out"

# --- Building ---------------------------------------------------------------
runtime_build=$out/runtime
if cmake -S "$packaging/runtime" -B "$runtime_build" >"$out/runtime.log" 2>&1 &&
  cmake --build "$runtime_build" -j2 >>"$out/runtime.log" 2>&1; then
  ok "the runtime builds"
else
  fail "the runtime builds" "see $out/runtime.log"
  finish
fi

appdir=$out/AppDir
image=$out/KevoMusic-$version-x86_64.AppImage
next_appdir=$out/AppDir-next
next_image=$out/KevoMusic-$next_version-x86_64.AppImage
if "$packaging/make-appdir.sh" "$shell" "$version" "$appdir" >"$out/appdir.log" 2>&1; then
  ok "make-appdir.sh assembles the AppDir"
else
  fail "make-appdir.sh assembles the AppDir" "$(tail -n 5 "$out/appdir.log")"
  finish
fi
# The newer image differs in its program and its release entry only.
rm -rf "$next_appdir"
cp -a "$appdir" "$next_appdir"
install -m 0755 "$next_shell" "$next_appdir/usr/bin/kevo-desktop"
install -m 0644 "$(dirname "$next_shell")/kevo-web.so" "$next_appdir/usr/lib/kevo-desktop/"
install -m 0644 "$(dirname "$next_shell")/web-extensions/kevo-session-bus-off.so" \
  "$next_appdir/usr/lib/kevo-desktop/web-extensions/"
sed -i "s|release version=\"$version\"|release version=\"$next_version\"|" \
  "$next_appdir/usr/share/metainfo/$app_id.metainfo.xml"
for pair in "$appdir:$image" "$next_appdir:$next_image"; do
  if RUNTIME=$runtime_build/runtime-x86_64 "$packaging/runtime/make-appimage.sh" \
    "${pair%%:*}" "${pair#*:}" 2>"$out/pack.log"; then
    ok "make-appimage.sh packs $(basename "${pair#*:}")"
  else
    fail "make-appimage.sh packs $(basename "${pair#*:}")" "$(cat "$out/pack.log")"
    finish
  fi
done

# --- What the AppDir holds -------------------------------------------------------
usr=$appdir/usr
check "AppRun, the desktop entry, its icon and .DirIcon are at the top" \
  test -x "$appdir/AppRun" -a -f "$appdir/$app_id.desktop" -a -f "$appdir/$app_id.png" \
  -a -L "$appdir/.DirIcon" -a -f "$appdir/.DirIcon"
check "hicolor icons in 32, 128, 256 and scalable" \
  test -f "$usr/share/icons/hicolor/32x32/apps/$app_id.png" \
  -a -f "$usr/share/icons/hicolor/128x128/apps/$app_id.png" \
  -a -f "$usr/share/icons/hicolor/256x256/apps/$app_id.png" \
  -a -f "$usr/share/icons/hicolor/scalable/apps/$app_id.svg"
check "the desktop entry validates" desktop-file-validate "$appdir/$app_id.desktop"
check "the desktop entry names the category and the windows' class" \
  grep -qx 'Categories=AudioVideo;Audio;Player;' "$appdir/$app_id.desktop"
check "the AppStream metainfo validates" \
  sh -c "appstreamcli validate --no-net '$usr/share/metainfo/$app_id.metainfo.xml' >/dev/null"
check "the metainfo names this release" \
  grep -q "<release version=\"$version\"" "$usr/share/metainfo/$app_id.metainfo.xml"

# The windows' WM_CLASS instance is the program name the shell gives GTK.
wm_class=$(grep '^StartupWMClass=' "$appdir/$app_id.desktop" | cut -d= -f2)
check "StartupWMClass is the program name the shell gives GTK" \
  grep -q "char name\[\] = \"$wm_class\";" "$repo/src/host/application.cpp"

mapfile -t host_patterns < <(grep -v -E '^\s*(#|$)' "$packaging/host-libraries.txt" | awk '{print $1}')
carried=()
for file in "$usr"/lib/*.so*; do
  name=$(basename "$file")
  for pattern in "${host_patterns[@]}"; do
    # shellcheck disable=SC2053
    [[ "$name" == $pattern ]] && carried+=("$name")
  done
done
check "no library of the host's list is carried" test "${carried[*]}" = ""
for needed in libwebkit2gtk-4.1.so.0 libgtk-3.so.0 libsoup-3.0.so.0 libgstreamer-1.0.so.0 \
  libayatana-appindicator3.so.1; do
  check "$needed is carried" test -f "$usr/lib/$needed"
done
# WebKit comes with the web module, which the shell loads after its splash is
# up; the program itself must not bring it in at exec.
check "the web module is carried and the shell itself does not link WebKit" \
  sh -c "test -f '$usr/lib/kevo-desktop/kevo-web.so' &&
    objdump -p '$usr/lib/kevo-desktop/kevo-web.so' | grep -q 'NEEDED *libwebkit2gtk-4.1.so.0' &&
    ! objdump -p '$usr/bin/kevo-desktop' | grep -q 'NEEDED *lib\(webkit2gtk\|javascriptcoregtk\)'"
# WebKit loads every module of the directory into its page processes, which
# carry no sanitizer runtime.
check "the page processes' extension is carried alone in its directory, without sanitizers" \
  sh -c "test \"\$(ls '$usr/lib/kevo-desktop/web-extensions')\" = kevo-session-bus-off.so &&
    ! objdump -p '$usr/lib/kevo-desktop/web-extensions/kevo-session-bus-off.so' |
      grep -qE 'NEEDED +lib(a|t|ub)san'"
check "WebKit's helpers and injected bundle are carried" \
  test -x "$usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess" \
  -a -x "$usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitNetworkProcess" \
  -a -f "$usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/injected-bundle/libwebkit2gtkinjectedbundle.so"
check "glib-networking's TLS module is carried" test -f "$usr/lib/gio/modules/libgiognutls.so"
check "the compiled GSettings schemas are carried" \
  test -f "$usr/share/glib-2.0/schemas/gschemas.compiled"
check "the MIME database is carried" test -f "$usr/share/mime/mime.cache"
check "the GStreamer scanner and the audio sinks are carried" \
  test -x "$usr/lib/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner" \
  -a -f "$usr/lib/gstreamer-1.0/libgstalsa.so" -a -f "$usr/lib/gstreamer-1.0/libgstpulseaudio.so"
# Each plugin's package in the list is the one that ships its file: the
# Makefile installs what the list names, so a wrong name fails only on a
# fresh machine.
plugin_packages_match() {
  local plugin package owner status=0
  while read -r plugin package _; do
    owner=$(dpkg-query -S "/usr/lib/x86_64-linux-gnu/gstreamer-1.0/$plugin" 2>/dev/null | cut -d: -f1)
    if [ "$owner" != "$package" ]; then
      echo "  $plugin: the list names '$package', the file is in '${owner:-no package}'"
      status=1
    fi
  done < <(grep -v -E '^\s*(#|$)' "$packaging/gstreamer-plugins.txt")
  return $status
}
check "the plugin list names the package of each plugin" plugin_packages_match
# A plugin that is not installed stops the AppDir with the package to install,
# and leaves no AppDir behind.
missing_plugin_names_its_package() {
  local copy message
  copy=$(mktemp -d)
  mkdir "$copy/packaging"
  cp "$packaging/make-appdir.sh" "$copy/packaging/"
  printf 'libgstcoreelements.so libgstreamer1.0-0\nlibgstnotthere.so gstreamer1.0-nowhere\n' \
    >"$copy/packaging/gstreamer-plugins.txt"
  message=$("$copy/packaging/make-appdir.sh" "$shell" "$version" "$copy/AppDir" 2>&1)
  local status=$?
  local left
  left=$(find "$copy" -maxdepth 1 -name 'AppDir*' | wc -l)
  rm -rf "$copy"
  [ $status -ne 0 ] && [ "$left" -eq 0 ] &&
    [[ "$message" == *"'libgstnotthere.so' is not installed: install the Debian package 'gstreamer1.0-nowhere'"* ]]
}
check "a missing plugin names the package to install" missing_plugin_names_its_package
check "the loaders' cache names every loader relative to usr" \
  test "$(grep -c '^"lib/gdk-pixbuf-2.0/2.10.0/loaders/' "$usr/lib/gdk-pixbuf-2.0/2.10.0/loaders.cache")" \
  = "$(find "$usr/lib/gdk-pixbuf-2.0/2.10.0/loaders" -name '*.so' | wc -l)"
check "the licence notes list the bundled files" \
  grep -q '^lib/libwebkit2gtk-4.1.so.0 libwebkit2gtk-4.1-0 ' "$usr/share/doc/kevo-desktop/LIBRARIES.txt"

# Every ELF file of the image finds all it needs in the image or on the host's list.
elf_files=()
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && elf_files+=("$file")
done < <(find "$usr" -type f \( -name '*.so*' -o -perm -u+x \) -print0)
unresolved=$(printf '%s\0' "${elf_files[@]}" | LD_LIBRARY_PATH=$usr/lib xargs -0 -n 20 ldd 2>/dev/null |
  grep -F 'not found' | sort -u)
check "every library that the image's programs need is found" test "$unresolved" = ""

# --- The WebKit relocation and the working directory ----------------------------------
webkit=$usr/lib/libwebkit2gtk-4.1.so.0
system_webkit=$(readlink -f /usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0)
check "the bundled WebKit keeps the system library's size" \
  test "$(stat -c %s "$webkit")" = "$(stat -c %s "$system_webkit")"
check "the bundled WebKit names no system helper directory" \
  test "$(grep -a -o -F /usr/lib/x86_64-linux-gnu/webkit2gtk-4.1 "$webkit" | wc -l)" = 0
check "the bundled WebKit names the relocated directory where the system one named its own" \
  test "$(grep -a -o -F ././/lib/x86_64-linux-gnu/webkit2gtk-4.1 "$webkit" | wc -l)" \
  = "$(grep -a -o -F /usr/lib/x86_64-linux-gnu/webkit2gtk-4.1 "$system_webkit" | wc -l)"
check "the bundled WebKit differs from the system's in those bytes only" \
  test "$(cmp -l "$webkit" "$system_webkit" | wc -l)" \
  = "$(($(grep -a -o -F ././/lib/x86_64-linux-gnu/webkit2gtk-4.1 "$webkit" | wc -l) * 4))"
# The relative helper path holds only while the shell keeps AppRun's working
# directory; the image run cases check the directory of the running shell.
changes=$(grep -rnE '\b(f?chdir|chroot)\s*\(|current_path\s*\([^)]' "$repo/src" || true)
check "no source of the shell changes the working directory" test "$changes" = ""

# --- The images, read back ------------------------------------------------------------
for candidate in "$image" "$next_image"; do
  offset=$("$candidate" --appimage-offset 2>/dev/null)
  read_back=$("$runtime_build/appimage_check" "$candidate")
  check "libappimage reads $(basename "$candidate") as type 2 at the runtime's offset" \
    test "$read_back" = "type=2 offset=$offset"
  check "$(basename "$candidate") has AI\\x02 at byte 8" \
    test "$(od -An -tx1 -j8 -N3 "$candidate" | tr -d ' \n')" = 414902
  check "$(basename "$candidate") carries an LZ4 SquashFS of 128 KiB blocks" \
    sh -c "tail -c +$((offset + 1)) '$candidate' | head -c 96 >'$out/superblock' &&
      test \"\$(od -An -tu4 -j12 -N4 '$out/superblock' | tr -d ' ')\" = 131072 &&
      test \"\$(od -An -tu2 -j20 -N2 '$out/superblock' | tr -d ' ')\" = 5"
done

# --- Signing ---------------------------------------------------------------------
keys=$out/sign-keys
rm -rf "$keys"
mkdir -p "$keys"
minisign -G -W -p "$keys/release.pub" -s "$keys/release.key" >/dev/null 2>&1
url=https://updates.kevomusic.example/releases/$(basename "$image")
if "$packaging/sign-release.sh" "$image" "$version" "$url" "$keys/release.key" \
  "$keys/latest.json" 2>"$keys/err"; then
  ok "sign-release.sh signs the image and writes the manifest"
  grep -o '"signature": "[^"]*"' "$keys/latest.json" | cut -d'"' -f4 | base64 -d >"$keys/signature"
  check "the manifest's signature is the signature file, and it verifies" \
    sh -c "cmp -s '$keys/signature' '$image.minisig' &&
      minisign -V -q -p '$keys/release.pub' -m '$image' -x '$keys/signature'"
  check "the manifest names the version and the URL" \
    sh -c "grep -q '\"version\": \"$version\"' '$keys/latest.json' &&
      grep -q '\"url\": \"$url\"' '$keys/latest.json' &&
      grep -qE '\"pub_date\": \"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"' '$keys/latest.json'"
  check "the trusted comment names the version after minisign's own fields" \
    sh -c "grep -qP '^trusted comment: timestamp:[0-9]+\tfile:$(basename "$image")\thashed\tversion:$version\$' '$keys/signature'"
else
  fail "sign-release.sh signs the image and writes the manifest" "$(cat "$keys/err")"
fi
rm -f "$image.minisig"
check "sign-release.sh refuses a URL that JSON would need escaped, and writes nothing" \
  sh -c "! '$packaging/sign-release.sh' '$image' '$version' 'https://x/\"y' '$keys/release.key' \
    '$keys/bad.json' 2>/dev/null && test ! -e '$keys/bad.json' -a ! -e '$image.minisig'"
rm -rf "$keys"

# --- Running the images -------------------------------------------------------------
cases=$("$tester" --gtest_list_tests | awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}')
for case in $cases; do
  log=$out/case-${case//\//_}.log
  if KEVO_IMAGE=$image KEVO_IMAGE_NEXT=$next_image timeout 600 \
    "$repo/tests/e2e/session.sh" "$tester" --gtest_filter="$case" >"$log" 2>&1; then
    ok "$case"
  else
    fail "$case" "see $log"
  fi
done

# --- A bare Debian --------------------------------------------------------------------
while IFS= read -r line; do
  case $line in
    "ok - "*) ok "${line#ok - }" ;;
    "FAIL - "*) fail "${line#FAIL - }" ;;
    *) echo "  $line" ;;
  esac
done < <("$here/smoke-chroot.sh" "$image" "$build" 2>&1)

finish
