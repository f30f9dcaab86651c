#!/usr/bin/env bash
# Runs an image in a bare Debian: a minbase chroot with only the packages of
# packaging/host-libraries.txt and Xvfb installed. The image has to start
# there, show its splash, load the fixture frontend and play its audio, and
# no library may be loaded from outside the image except the host's.
#
#   packaging/tests/smoke-chroot.sh IMAGE BUILD_DIR
#
# The chroot is made once with debootstrap from the Debian mirror of this
# machine's apt sources and kept as a tarball in BUILD_DIR/packaging/chroot
# (KEVO_CHROOT_CACHE names another directory); each run unpacks a fresh copy.
# Prints "ok - ..." and "FAIL - ..." lines; run.sh counts them.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
packaging=$(dirname "$here")
image=$(realpath "${1:?usage: smoke-chroot.sh IMAGE BUILD_DIR}")
build=$(realpath "${2:?usage: smoke-chroot.sh IMAGE BUILD_DIR}")
cache=${KEVO_CHROOT_CACHE:-$build/packaging/chroot}
port=47311  # the e2e shell's frontend address

ok() { echo "ok - $1"; }
fail() { echo "FAIL - $1${2:+: $2}"; }

# --- The chroot -------------------------------------------------------------------
packages=$(grep -v -E '^\s*(#|$)' "$packaging/host-libraries.txt" | awk '{print $2}' | sort -u |
  tr '\n' ',')xvfb
tarball=$cache/bookworm-minbase-$(echo "$packages" | sha256sum | cut -c1-12).tar.zst
mirror() {  # the first Debian archive of the apt sources that carries bookworm
  {
    grep -h -A3 '^URIs:' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
      awk '/^URIs:/ {u = $2} /^Suites:.*bookworm( |$)/ && u != "" {print u; u = ""}'
    grep -h -E '^deb (\[[^]]*\] )?https?://[^ ]+ bookworm ' /etc/apt/sources.list \
      /etc/apt/sources.list.d/*.list 2>/dev/null | sed -E 's/^deb (\[[^]]*\] )?([^ ]+).*/\2/'
  } | grep -E '/debian/?$' | head -n1
}
if [ ! -f "$tarball" ]; then
  mkdir -p "$cache"
  source=$(mirror)
  source=${source:-http://deb.debian.org/debian}
  staging=$(mktemp -d "$cache/debootstrap.XXXXXX")
  started=$(date +%s)
  if ! debootstrap --variant=minbase --include="$packages" bookworm "$staging/root" "$source" \
    >"$cache/debootstrap.log" 2>&1; then
    fail "debootstrap makes a minbase bookworm from $source" "see $cache/debootstrap.log"
    rm -rf "$staging"
    exit 0
  fi
  tar -C "$staging/root" -c . | zstd -q -T2 -3 -o "$tarball.part" && mv "$tarball.part" "$tarball"
  rm -rf "$staging"
  ok "debootstrap makes a minbase bookworm from $source ($(($(date +%s) - started)) s, cached)"
fi

# The run itself in a network namespace of our own (the fixture port, the X
# display's and the bus's abstract sockets meet no one else's) and a mount
# namespace of our own (the chroot's mounts go away with it). The chroot was
# made before: debootstrap needs the network.
if [ "${KEVO_SMOKE_NAMESPACES:-}" != 1 ]; then
  export KEVO_SMOKE_NAMESPACES=1
  exec unshare --net --mount --propagation private -- "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d "$cache/run.XXXXXX")
root=$work/root
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  grep -F " $root/" /proc/mounts | cut -d' ' -f2 | sort -r | while read -r m; do umount -l "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$root"
tar -C "$root" --zstd -xf "$tarball"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
# No sound card here: ALSA's default device writes what it plays to a file.
# The null device takes samples as fast as they come, so the page plays its
# one second once, not in a loop.
cat >"$root/etc/asound.conf" <<'EOF'
pcm.!default {
  type file
  slave.pcm "null"
  file "/tmp/played.raw"
  format "raw"
}
EOF
install -m 0755 "$image" "$root/opt/KevoMusic.AppImage"
mkdir -p "$root/root/.config"

# --- The desktop around it: a display inside, the bus and the frontend outside ---------
exec 3>"$work/display"
chroot "$root" /usr/bin/Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
if [ ! -s "$work/display" ]; then
  fail "Xvfb starts in the chroot" "$(cat "$work/xvfb.log")"
  exit 0
fi
export DISPLAY=":$(head -n1 "$work/display")"
bus="unix:abstract=/kevo-smoke-$$"
dbus-daemon --session --address="$bus" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
pids+=($!)
"$build/demo/kevo-demo-server" --port "$port" --root "$here/fixture" \
  --report-log "$work/reports" >"$work/server.log" 2>&1 &
pids+=($!)

reported() { grep -qxF "$1" "$work/reports" 2>/dev/null; }
wait_for() {  # wait_for SECONDS COMMAND...
  local deadline=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

started=$(date +%s%N)
chroot "$root" /usr/bin/env -i HOME=/root USER=root LANG=C.UTF-8 PATH=/usr/bin:/bin \
  DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$bus" ASAN_OPTIONS=detect_leaks=0 \
  /opt/KevoMusic.AppImage >"$work/image.out" 2>"$work/image.err" &
runtime=$!
pids+=($runtime)

app=""
find_app() {
  app=$(pgrep -P "$runtime" -x kevo-desktop | head -n1)
  [ -n "$app" ]
}
if ! wait_for 60 find_app; then
  fail "the image starts its shell in the chroot" "$(tail -n 5 "$work/image.err")"
  exit 0
fi
ok "the image starts its shell in the chroot"

window=""
mapped_role() {  # mapped_role ROLE: a viewable window of the shell has that role (in $window)
  for window in $(xdotool search --all --onlyvisible --pid "$app" 2>/dev/null); do
    xprop -id "$window" WM_WINDOW_ROLE 2>/dev/null | grep -qF "= \"$1\"" && return 0
  done
  return 1
}
if wait_for 60 mapped_role splash; then
  ok "the splash window is shown ($((($(date +%s%N) - started) / 1000000)) ms after exec)"
else
  fail "the splash window is shown" "$(tail -n 5 "$work/image.err")"
fi
if wait_for 60 reported loaded:/ && wait_for 30 mapped_role main; then
  ok "the fixture frontend loads and main is shown ($((($(date +%s%N) - started) / 1000000)) ms)"
else
  fail "the fixture frontend loads and main is shown" "$(tail -n 5 "$work/image.err")"
fi
# A click into the page, as a listener's press on play.
xdotool mousemove --window "$window" 200 200 click 1
if wait_for 30 reported audio:progress && wait_for 30 reported audio:ended; then
  ok "the page's audio plays to its end"
else
  fail "the page's audio plays to its end" "$(grep '^audio' "$work/reports" | tr '\n' ' ')"
fi
# What ALSA received is the tone itself, not silence.
loud() {
  [ -s "$root/tmp/played.raw" ] &&
    [ "$(head -c 262144 "$root/tmp/played.raw" | od -An -v -t d2 -w2 |
      awk '{v = $1 < 0 ? -$1 : $1; if (v > max) max = v} END {print max + 0}')" -gt 1000 ]
}
if wait_for 20 loud; then
  ok "the tone reaches the sound output ($(stat -c %s "$root/tmp/played.raw") bytes)"
else
  fail "the tone reaches the sound output" "$(stat -c %s "$root/tmp/played.raw" 2>&1)"
fi

# --- What the processes loaded -----------------------------------------------------
appdir=$(tr '\0' '\n' <"/proc/$app/environ" | sed -n 's/^APPDIR=//p')
if [ "$(readlink "/proc/$app/cwd")" = "$root$appdir/usr" ]; then
  ok "the shell runs in \$APPDIR/usr"
else
  fail "the shell runs in \$APPDIR/usr" "$(readlink "/proc/$app/cwd")"
fi

# The host's stacks: every library of the list, the modules those stacks load
# (graphics drivers, glibc's converters, ALSA and PipeWire plugins) and all
# that they need, as the chroot resolves it.
mapfile -t patterns < <(grep -v -E '^\s*(#|$)' "$packaging/host-libraries.txt" | awk '{print $1}')
roots=()
for pattern in "${patterns[@]}"; do
  while IFS= read -r file; do roots+=("${file#"$root"}"); done < <(
    find "$root/usr/lib/x86_64-linux-gnu" -maxdepth 1 -name "$pattern" 2>/dev/null)
done
while IFS= read -r file; do roots+=("${file#"$root"}"); done < <(
  find "$root/usr/lib/x86_64-linux-gnu/dri" "$root/usr/lib/x86_64-linux-gnu/gconv" \
    "$root/usr/lib/x86_64-linux-gnu/alsa-lib" "$root/usr/lib/x86_64-linux-gnu/spa-0.2" \
    "$root/usr/lib/x86_64-linux-gnu/pipewire-0.3" -name '*.so' 2>/dev/null)
host_stack=$work/host-stack
{
  for file in "${roots[@]}"; do
    echo "$file"
    chroot "$root" /usr/bin/ldd "$file" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// {print $3}'
  done
} | while read -r file; do chroot "$root" /usr/bin/readlink -f "$file"; done | sort -u >"$host_stack"

outside=()
for pid in "$app" $(pgrep -P "$app"); do
  process=$(basename "$(readlink "/proc/$pid/exe")")
  while IFS= read -r file; do
    case $file in "$root$appdir"/*) continue ;; esac
    inside=${file#"$root"}
    soname=$(objdump -p "$file" 2>/dev/null | awk '$1 == "SONAME" {print $2}')
    if [ -n "$soname" ] && [ -e "$root$appdir/usr/lib/$soname" ]; then
      outside+=("$process: $inside (the image carries $soname)")
    elif ! grep -qxF "$inside" "$host_stack"; then
      outside+=("$process: $inside")
    fi
  done < <(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u)
  libraries=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u)
  echo "$process ($pid): $(grep -c -F "$root$appdir/" <<<"$libraries") libraries from the image," \
    "$(grep -c -v -F "$root$appdir/" <<<"$libraries") of the host's"
done
processes=$(pgrep -P "$app" | wc -l)
if [ "$processes" -ge 2 ] && [ ${#outside[@]} -eq 0 ]; then
  ok "the shell and its $processes WebKit processes load only the image's and the host's libraries"
else
  fail "the shell and its WebKit processes load only the image's and the host's libraries" \
    "$processes helper processes; from outside: ${outside[*]}"
fi

# --- The end -----------------------------------------------------------------------
kill -TERM "$runtime"
if wait_for 30 sh -c "! kill -0 $runtime 2>/dev/null || grep -q '^Z' /proc/$runtime/stat"; then
  wait "$runtime"
  status=$?
  if [ "$status" -eq 0 ]; then ok "SIGTERM ends the image with status 0"; else
    fail "SIGTERM ends the image with status 0" "status $status; $(tail -n 3 "$work/image.err")"
  fi
else
  fail "SIGTERM ends the image with status 0" "still running after 30 s"
fi
left=$(find "$root/tmp" -maxdepth 1 -name '.mount_*' -o -maxdepth 1 -name '.extract_*')
mounted=$(grep -cF " $root/tmp/." /proc/mounts)
if [ -z "$left" ] && [ "$mounted" -eq 0 ]; then ok "no mount and no mount point is left"; else
  fail "no mount and no mount point is left" "$left ($mounted mounted)"
fi
