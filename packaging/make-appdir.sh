#!/usr/bin/env bash
# Assembles the AppDir of a KevoMusic image from a built shell binary and the
# Debian packages installed on this machine:
#
#   packaging/make-appdir.sh BINARY VERSION APPDIR
#
# APPDIR is made anew (built beside it and renamed into place, so a failed run
# leaves no half-made AppDir under that name). What goes in, and why, is in
# packaging/README.md.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: make-appdir.sh BINARY VERSION APPDIR" >&2
  exit 2
fi
binary=$1
version=$2
appdir=$(realpath -m "$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
arch_lib=/usr/lib/x86_64-linux-gnu
webkit_dir=$arch_lib/webkit2gtk-4.1
app_id=app.kevomusic.desktop

fail() {
  echo "make-appdir: $*" >&2
  exit 1
}

[ -x "$binary" ] || fail "'$binary' is not an executable file"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]+)?$ ]] ||
  fail "'$version' is not a semantic version"
for tool in objdump ldd glib-compile-schemas appstreamcli desktop-file-validate perl; do
  command -v "$tool" >/dev/null || fail "'$tool' is missing"
done
for path in "$webkit_dir/WebKitWebProcess" "$arch_lib/gio/modules/libgiognutls.so" \
  "$arch_lib/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner" /usr/share/mime/mime.cache; do
  [ -e "$path" ] || fail "'$path' is missing (see the package list in packaging/README.md)"
done

work="$appdir.new.$$"
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
usr=$work/usr

# --- The program and what WebKit starts or loads by path ----------------------
install -D -m 0755 "$binary" "$usr/bin/kevo-desktop"
# The web module, built beside the binary; the shell loads it from its own
# library directory once the splash is up.
module=$(dirname "$binary")/kevo-web.so
[ -f "$module" ] || fail "'$module' is missing (the build puts it beside the shell)"
install -D -m 0644 "$module" "$usr/lib/kevo-desktop/kevo-web.so"
# The extension WebKit loads into each page process, which keeps the session
# bus from it, found beside the module. WebKit loads every module in that
# directory, so it holds this one alone.
extension=$(dirname "$binary")/web-extensions/kevo-session-bus-off.so
[ -f "$extension" ] || fail "'$extension' is missing (the build puts it beside the shell)"
install -D -m 0644 "$extension" "$usr/lib/kevo-desktop/web-extensions/kevo-session-bus-off.so"

# WebKit starts its helpers from the directory compiled into the library;
# relocate-webkit.sh points the bundled library at this copy.
helpers=$usr/lib/x86_64-linux-gnu/webkit2gtk-4.1
mkdir -p "$helpers/injected-bundle"
for helper in WebKitWebProcess WebKitNetworkProcess WebKitGPUProcess; do
  if [ -e "$webkit_dir/$helper" ]; then install -m 0755 "$webkit_dir/$helper" "$helpers/"; fi
done
install -m 0644 "$webkit_dir/injected-bundle/libwebkit2gtkinjectedbundle.so" \
  "$helpers/injected-bundle/"

# TLS for every https request of the web views, proxy settings, the desktop's
# settings store.
mkdir -p "$usr/lib/gio/modules"
for module in libgiognutls.so libgiognomeproxy.so libdconfsettings.so; do
  if [ -e "$arch_lib/gio/modules/$module" ]; then
    install -m 0644 "$arch_lib/gio/modules/$module" "$usr/lib/gio/modules/"
  fi
done

# GIO reads which module implements what from their cache; without it, it
# would load every module at start to ask.
"$arch_lib/glib-2.0/gio-querymodules" "$usr/lib/gio/modules"

# Image loaders for icons (PNG and JPEG are built into gdk-pixbuf itself).
loaders=$usr/lib/gdk-pixbuf-2.0/2.10.0/loaders
mkdir -p "$loaders"
cp "$arch_lib"/gdk-pixbuf-2.0/2.10.0/loaders/*.so "$loaders/"

# GStreamer: the audio plugins and the scanner that reads them into the registry.
mkdir -p "$usr/lib/gstreamer-1.0" "$usr/lib/gstreamer1.0/gstreamer-1.0"
while read -r plugin package _; do
  [ -n "$package" ] || fail "gstreamer-plugins.txt names no package for '$plugin'"
  [ -e "$arch_lib/gstreamer-1.0/$plugin" ] ||
    fail "GStreamer plugin '$plugin' is not installed: install the Debian package '$package'"
  install -m 0644 "$arch_lib/gstreamer-1.0/$plugin" "$usr/lib/gstreamer-1.0/"
done < <(grep -v -E '^\s*(#|$)' "$here/gstreamer-plugins.txt")
install -m 0755 "$arch_lib/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner" \
  "$usr/lib/gstreamer1.0/gstreamer-1.0/"

# --- The library closure ------------------------------------------------------
# Every ELF file above (the web module and the extension among them) plus the tray library,
# which the shell opens at run time. Libraries the host provides (host-libraries.txt) are left out together
# with whatever only they need: the walk does not descend into them.
mapfile -t host_patterns < <(grep -v -E '^\s*(#|$)' "$here/host-libraries.txt" | awk '{print $1}')
host_provided() {
  local name=$1 pattern
  for pattern in "${host_patterns[@]}"; do
    # shellcheck disable=SC2053  # the pattern is a glob on purpose
    [[ "$name" == $pattern ]] && return 0
  done
  return 1
}

tray_library=$(ldconfig -p | awk '$1 == "libayatana-appindicator3.so.1" && !found {print $NF; found = 1}')
[ -n "$tray_library" ] || fail "libayatana-appindicator3.so.1 is not installed"

declare -A resolved=() bundled=()
queue=()
while IFS= read -r -d '' file; do
  queue+=("$file")
done < <(find "$usr" -type f \( -perm -u+x -o -name '*.so' \) -print0)
queue+=("$tray_library")

# Where the dynamic loader finds each library that `file` needs, directly or not.
resolve_from() {
  local name arrow path rest
  while read -r name arrow path rest; do
    if [ "$arrow" = "=>" ] && [ "${path:0:1}" = / ]; then resolved[$name]=$path; fi
  done < <(ldd "$1" 2>/dev/null)
}

while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  resolve_from "$file"
  while read -r needed; do
    [ -n "${bundled[$needed]:-}" ] && continue
    host_provided "$needed" && continue
    source_path=${resolved[$needed]:-}
    [ -n "$source_path" ] || fail "'$file' needs '$needed', which is not installed"
    install -m 0644 "$(readlink -f "$source_path")" "$usr/lib/$needed"
    bundled[$needed]=$source_path
    queue+=("$usr/lib/$needed")
  done < <(objdump -p "$file" | awk '$1 == "NEEDED" {print $2}')
done
if [ -z "${bundled[libayatana-appindicator3.so.1]:-}" ]; then
  install -m 0644 "$(readlink -f "$tray_library")" "$usr/lib/libayatana-appindicator3.so.1"
  bundled[libayatana-appindicator3.so.1]=$tray_library
fi
[ -n "${bundled[libwebkit2gtk-4.1.so.0]:-}" ] || fail "the web module does not link libwebkit2gtk-4.1"

# The bundled WebKit starts its helpers from the working directory.
"$here/relocate-webkit.sh" "$usr/lib/libwebkit2gtk-4.1.so.0"

# --- Data ---------------------------------------------------------------------
# The loaders' cache names them relative to $APPDIR/usr, the working directory
# that AppRun sets (the paths are dlopen()ed as written, and the mount point
# differs on every start).
query_loaders=$arch_lib/gdk-pixbuf-2.0/gdk-pixbuf-query-loaders
(cd "$usr" && LD_LIBRARY_PATH= "$query_loaders" lib/gdk-pixbuf-2.0/2.10.0/loaders/*.so) |
  sed -e "s|\"$usr/|\"|" -e '/^#/d' >"$usr/lib/gdk-pixbuf-2.0/2.10.0/loaders.cache"
grep -q '^"lib/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-svg.so"' \
  "$usr/lib/gdk-pixbuf-2.0/2.10.0/loaders.cache" || fail "the loaders' cache was not written"

# GSettings schemas of GTK and of the desktop (the proxy module reads
# org.gnome.system.proxy, and a missing schema would abort the program).
schemas=$usr/share/glib-2.0/schemas
mkdir -p "$schemas"
dpkg -L libgtk-3-common gsettings-desktop-schemas |
  grep -E '^/usr/share/glib-2.0/schemas/.*\.(xml|override)$' |
  while read -r schema; do install -m 0644 "$schema" "$schemas/"; done
glib-compile-schemas --strict "$schemas"

# The MIME database that GIO and WebKit look file types up in.
mkdir -p "$usr/share"
cp -r /usr/share/mime "$usr/share/mime"

# --- Desktop integration --------------------------------------------------------
install -m 0755 "$here/AppRun" "$work/AppRun"
install -m 0644 "$here/$app_id.desktop" "$work/$app_id.desktop"
install -D -m 0644 "$here/$app_id.desktop" "$usr/share/applications/$app_id.desktop"
for size in 32 128; do
  install -D -m 0644 "$repo/icons/${size}x${size}.png" \
    "$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done
install -D -m 0644 "$repo/icons/128x128@2x.png" "$usr/share/icons/hicolor/256x256/apps/$app_id.png"
install -D -m 0644 "$repo/icons/mark.svg" "$usr/share/icons/hicolor/scalable/apps/$app_id.svg"
install -m 0644 "$repo/icons/128x128@2x.png" "$work/$app_id.png"
ln -s "$app_id.png" "$work/.DirIcon"

release_date=$(git -C "$repo" log -1 --format=%cs 2>/dev/null || date -u +%F)
install -d "$usr/share/metainfo"
sed -e "s|@VERSION@|$version|g" -e "s|@DATE@|$release_date|g" \
  "$here/$app_id.metainfo.xml.in" >"$usr/share/metainfo/$app_id.metainfo.xml"

# Licence notes: the runtime's, and the Debian copyright file of every package
# that a bundled file comes from, with a list of which file came from where.
docs=$usr/share/doc/kevo-desktop
install -D -m 0644 "$repo/packaging/runtime/LICENSES.md" "$docs/RUNTIME-LICENSES.md"
mkdir -p "$docs/copyright"
bundled_sources() {  # lines of "<path in usr> <installed file>"
  local name file relative
  for name in "${!bundled[@]}"; do echo "lib/$name ${bundled[$name]}"; done
  while IFS= read -r -d '' file; do
    relative=${file#"$usr"/}
    case $relative in
      lib/x86_64-linux-gnu/*) echo "$relative /usr/$relative" ;;
      *) echo "$relative $arch_lib/${relative#lib/}" ;;
    esac
  done < <(find "$usr/lib/x86_64-linux-gnu" "$usr/lib/gio" "$usr/lib/gdk-pixbuf-2.0" \
    "$usr/lib/gstreamer-1.0" "$usr/lib/gstreamer1.0" -type f -print0)
}
# Which package installed each of them: one dpkg query for all. With merged
# /usr, dpkg may know a file under /lib or under /usr/lib.
declare -A owner=()
mapfile -t sources < <(bundled_sources | grep -v -E ' .*(loaders|giomodule)\.cache$')
candidates=()
for line in "${sources[@]}"; do
  real=$(readlink -f "${line#* }")
  candidates+=("$real" "${real#/usr}")
done
while IFS= read -r answer; do
  packages=${answer%%: /*}
  owner[${answer#*: }]=${packages%%[:,]*}
done < <(dpkg -S "${candidates[@]}" 2>/dev/null | grep -v '^diversion')
{
  echo "# Files of this image taken from Debian packages: file, package, version."
  for line in "${sources[@]}"; do
    relative=${line%% *}
    real=$(readlink -f "${line#* }")
    package=${owner[$real]:-${owner[${real#/usr}]:-}}
    [ -n "$package" ] || fail "no Debian package owns '${line#* }'"
    echo "$relative $package $(dpkg-query -W -f='${Version}' "$package")"
    if [ ! -e "$docs/copyright/$package" ]; then
      install -m 0644 "/usr/share/doc/$package/copyright" "$docs/copyright/$package"
    fi
  done | sort
} >"$docs/LIBRARIES.txt"

desktop-file-validate "$work/$app_id.desktop"
appstreamcli validate --no-net --explain "$usr/share/metainfo/$app_id.metainfo.xml" >&2 ||
  fail "the AppStream metainfo does not validate"

rm -rf "$appdir"
mv "$work" "$appdir"
trap - EXIT
