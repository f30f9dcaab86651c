#!/bin/bash
# Tests of the AppImage runtime: builds it, packs a small fixture AppDir, and runs the image
# through FUSE and through the extracted-copy fallback, as root and as an unprivileged user.
#
#   packaging/runtime/tests/run.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/runtime in the repository. KEVO_RUNTIME_SANITIZE=ON builds and
# tests the ASan+UBSan variant instead. Needs root (for the unprivileged-user and the
# hidden-/dev/fuse cases), mksquashfs, and libappimage for reading images back. Each check prints
# "ok" or "FAIL"; the last line counts them, and the exit status is non-zero on any failure.
set -u

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
repo=$(cd "$source_dir/../.." && pwd)
build=${1:-$repo/build/runtime}

passed=0
failed=0
skipped=0
ok() { echo "ok - $1"; passed=$((passed + 1)); }
fail() { echo "FAIL - $1${2:+: $2}"; failed=$((failed + 1)); }
skip() { echo "skip - $1${2:+ ($2)}"; skipped=$((skipped + 1)); }
check() { # check NAME COMMAND...: ok when the command succeeds
  local name=$1
  shift
  if "$@"; then
    ok "$name"
  elif [ $# -eq 4 ] && [ "$1" = test ] && [ "$3" = = ]; then
    fail "$name" "got '$2', expected '$4'"
  else
    fail "$name"
  fi
}
finish() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
  exit
}

if [ "$(id -u)" -ne 0 ]; then
  fail "the tests run as root" "they switch to an unprivileged user and make mount namespaces"
  finish
fi
if ! cmake -S "$source_dir" -B "$build" -DKEVO_RUNTIME_SANITIZE="${KEVO_RUNTIME_SANITIZE:-OFF}" \
  > "$build.log" 2>&1 || ! cmake --build "$build" -j2 >> "$build.log" 2>&1; then
  fail "runtime builds" "see $build.log"
  finish
fi
rm -f "$build.log"
runtime=$build/runtime-x86_64
checker=$build/appimage_check
# The runtime frees nothing on its way out, by design; any other finding ends it with an error.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

work=$(mktemp -d /tmp/appimage-runtime-tests.XXXXXX)
chmod 0755 "$work"
cleanup() {
  # Anything still mounted below the work directory is a failure already reported; detach it so
  # the directory can go.
  grep -F " $work/" /proc/mounts | cut -d' ' -f2 | while read -r m; do umount -l "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
# The images live in a directory whose name has a space and a comma, which the mount options
# must quote.
images="$work/images, v1"
mkdir -p "$work/tmp" "$work/caller" "$work/links" "$work/outside" "$images"
chmod 1777 "$work/tmp"
chmod 0777 "$work/caller"
export TMPDIR=$work/tmp
empty_file=$work/empty
: > "$empty_file"

# --- The fixture ------------------------------------------------------------------------------

fixture=$work/AppDir
mkdir -p "$fixture/usr/share/fixture" "$fixture/usr/bin" "$fixture/usr/lib/readonly"
cp "$here/fixture-AppRun" "$fixture/AppRun"
chmod 0755 "$fixture/AppRun"
echo "payload-7f3e" > "$fixture/usr/share/fixture/data.txt"
echo "spaced" > "$fixture/usr/share/fixture/with space.txt"
head -c 1048577 /dev/urandom > "$fixture/usr/share/fixture/big.bin"  # several blocks + a tail
ln -s ../share/fixture/data.txt "$fixture/usr/bin/link"
printf '#!/bin/sh\necho tool\n' > "$fixture/usr/bin/tool"
chmod 4755 "$fixture/usr/bin/tool"
echo inside > "$fixture/usr/lib/readonly/inside.txt"
echo "late-original" > "$fixture/usr/share/fixture/late.txt"
chmod 0555 "$fixture/usr/lib/readonly"
big_sum=$(cksum < "$fixture/usr/share/fixture/big.bin")
head -c 786433 /dev/urandom > "$fixture/usr/share/fixture/unread.bin"  # read only by "unread"
unread_sum=$(cksum < "$fixture/usr/share/fixture/unread.bin")

pack() { RUNTIME=$runtime "$source_dir/make-appimage.sh" "$@"; }
image=$images/fixture.AppImage
if ! pack "$fixture" "$image" 2> "$work/pack.err"; then
  fail "make-appimage.sh packs the fixture" "$(cat "$work/pack.err")"
  finish
fi
ok "make-appimage.sh packs the fixture"
ln -s "../images, v1/fixture.AppImage" "$work/links/kevo-link"

# --- Helpers ----------------------------------------------------------------------------------

OUT=$work/out
ERR=$work/err
RC=0
run_in() { # run_in DIR COMMAND...: runs with output in $OUT/$ERR and status in $RC
  local dir=$1
  shift
  (cd "$dir" && "$@") > "$OUT" 2> "$ERR"
  RC=$?
}
field() { grep -m1 "^$1=" "$OUT" | cut -d= -f2-; }
# How a command ended, "exit=N" or "signal=N", which a shell's $? cannot tell apart.
STATUS=$work/status
status_of() { # status_of COMMAND...: writes the command's end into $STATUS
  perl -e 'system { $ARGV[0] } @ARGV; my $s = $?;
    printf STDERR "%s\n", $s & 127 ? "signal=" . ($s & 127) : "exit=" . ($s >> 8)' -- "$@" \
    2> "$STATUS" > /dev/null
}

# Launchers: each runs the command it is given under some condition. A desktop system's
# /dev/fuse is open to every user (setuid fusermount3 does the mounting); the user launchers
# give nobody such a /dev/fuse inside a mount namespace of their own, so that nothing changes
# for the rest of the machine, and fail with 99 if a mount is left behind in that namespace.
bin=$work/bin
mkdir -p "$bin" "$work/devnode"
make_launcher() { # make_launcher NAME BODY
  printf '#!/bin/sh\n%s\n' "$2" > "$bin/$1"
  chmod 0755 "$bin/$1"
}
desktop_user() { # desktop_user EXTRA_SETUP EXTRA_SETPRIV_OPTIONS
  cat << EOF
exec unshare -m sh -c '
  mount -t tmpfs -o mode=0755 tmpfs "\$0" && mknod -m 0666 "\$0/fuse" c 10 229 &&
    : > "\$0/empty" && mount --bind "\$0/fuse" /dev/fuse || exit 98
  $1
  trap : TERM INT HUP
  setpriv --reuid=nobody --regid=nogroup --clear-groups $2 "\$@"
  rc=\$?
  if grep -F " \$TMPDIR/" /proc/self/mounts >&2; then exit 99; fi
  # A death by a signal is passed on as one (the tests never exit with 129 and up on purpose).
  trap - TERM INT HUP
  if [ \$rc -gt 128 ]; then kill -s \$((rc - 128)) \$\$; fi
  exit \$rc' "$work/devnode" "\$@"
EOF
}
make_launcher as_user "$(desktop_user "" "")"
make_launcher as_user_without_privileges "$(desktop_user "" --no-new-privs)"
make_launcher as_user_without_fusermount \
  "$(desktop_user 'mount --bind "$0/empty" "$(command -v fusermount3)" || exit 98' "")"
make_launcher without_dev_fuse \
  "exec unshare -m sh -c 'mount --bind \"\$0\" /dev/fuse && exec \"\$@\"' $empty_file \"\$@\""
export PATH=$bin:$PATH

leftovers() {
  grep -F " $TMPDIR/" /proc/mounts | cut -d' ' -f2
  find "$TMPDIR" -mindepth 1 -maxdepth 1
}
clear_leftovers() {
  grep -F " $TMPDIR/" /proc/mounts | cut -d' ' -f2 | while read -r m; do umount -l "$m"; done
  find "$TMPDIR" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
}
expect_clean() {
  local left
  left=$(leftovers)
  if [ -z "$left" ]; then ok "$1: no mount and no directory left"; else
    fail "$1: no mount and no directory left" "$left"
    clear_leftovers
  fi
}

# How each way of starting the image is launched, and how it should end up being served.
# name | served | prefix of APPDIR | launcher | option
modes=(
  "fuse|fuse|.mount_||"
  "fuse-as-user|fuse|.mount_|as_user|"
  "option-extract-and-run|copy|.extract_||--appimage-extract-and-run"
  "env-extract-and-run|copy|.extract_|env APPIMAGE_EXTRACT_AND_RUN=1|"
  "no-dev-fuse|copy|.extract_|without_dev_fuse|"
  "no-fusermount3|copy|.extract_|as_user_without_fusermount|"
  "mount-not-permitted|copy|.extract_|as_user_without_privileges|"
)
launch() { # launch LAUNCHER OPTION IMAGE ARGS...
  local launcher=$1 option=$2 img=$3
  shift 3
  # shellcheck disable=SC2086 # the launcher is a command prefix
  $launcher "$img" ${option:+"$option"} "$@"
}

# FUSE may be unavailable where the tests run; the FUSE modes are then skipped, not failed.
# Whether it is available is asked of the kernel directly, not of the runtime under test: a
# runtime that fails to mount must fail these tests, not skip them. The probe mounts a FUSE file
# system with no server behind it, closes the connection and detaches it again.
fuse_as_root=no
fuse_as_user=no
probe=$work/probe
mkdir -p "$probe"
if [ -c /dev/fuse ] && (exec 3<> /dev/fuse && mount -i --no-canonicalize -t fuse \
  -o fd=3,rootmode=40000,user_id=0,group_id=0,ro probe "$probe" && exec 3>&- &&
  umount -l --no-canonicalize "$probe") 2> /dev/null; then
  fuse_as_root=yes
  # Unprivileged users mount through the set-user-id fusermount3.
  fusermount=$(command -v fusermount3)
  [ -n "$fusermount" ] && [ -u "$fusermount" ] && fuse_as_user=yes
fi
mode_skip_reason() { # prints why a mode cannot run here, or nothing
  local served=$2 launcher=$4
  [ "$served" = fuse ] || return 0
  if [ -z "$launcher" ] && [ $fuse_as_root != yes ]; then echo "FUSE does not work here"; fi
  if [ -n "$launcher" ] && [ $fuse_as_user != yes ]; then
    echo "FUSE does not work here for an unprivileged user"
  fi
}

# --- The image format -------------------------------------------------------------------------

check "the image carries AI\\x02 at offset 8" \
  test "$(od -An -tx1 -j8 -N3 "$image" | tr -d ' \n')" = 414902
runtime_size=$(stat -c %s "$runtime")
run_in "$work" "$image" --appimage-offset
check "--appimage-offset prints where the runtime ends" test "$RC:$(cat "$OUT")" = "0:$runtime_size"
sqfs_magic=$(od -An -c -j "$runtime_size" -N4 "$image" | tr -d ' ')
check "the SquashFS image starts right at that offset" test "$sqfs_magic" = hsqs
if [ -x "$checker" ]; then
  check "libappimage reads type 2 and the same offset" \
    test "$("$checker" "$image")" = "type=2 offset=$runtime_size"
else
  fail "libappimage reads type 2 and the same offset" "no checker: is libappimage-dev installed?"
fi

run_in "$work" "$image" --appimage-help
check "--appimage-help lists the options" \
  grep -q -- '--appimage-extract-and-run' "$OUT"
run_in "$work" "$image" --appimage-version
check "--appimage-version names the runtime and its libraries" \
  grep -qE '^KevoMusic AppImage runtime [0-9.]+ .*libfuse 3.*lz4 [0-9.]+, zstd [0-9.]+' "$OUT"
check "make-appimage.sh packs with LZ4" \
  test "$(od -An -tu2 -j $((runtime_size + 20)) -N2 "$image" | tr -d ' ')" = 5

# Both decoders the runtime carries, each served through FUSE and through an extracted copy: the
# fixture's big file spans several blocks and ends in a fragment.
for comp in lz4 zstd; do
  mksquashfs "$fixture" "$work/$comp.sqfs" -comp "$comp" -b 128K -root-owned -noappend -quiet \
    -no-progress > /dev/null
  cat "$runtime" "$work/$comp.sqfs" > "$images/$comp.AppImage"
  chmod 0755 "$images/$comp.AppImage"
  for option in "" --appimage-extract-and-run; do
    served=$([ -z "$option" ] && echo fuse || echo copy)
    reason=$(mode_skip_reason "$comp" "$served" "" "")
    if [ -n "$reason" ]; then skip "a $comp image served by $served" "$reason"; continue; fi
    run_in "$work" "$images/$comp.AppImage" ${option:+"$option"}
    check "a $comp image served by $served reads back intact" \
      test "$RC:$(field served):$(field data):$(field big)" = "0:$served:payload-7f3e:$big_sum"
    expect_clean "a $comp image served by $served"
  done
done
run_in "$work" "$image" --appimage-bogus
check "an unknown --appimage- option is refused" \
  test "$RC" -eq 1 -a -n "$(grep -F 'unknown option --appimage-bogus' "$ERR")"
run_in "$work" "$image" --appimage-offset extra
check "an option that takes no argument refuses one" test "$RC" -eq 1

# --- Running: arguments, environment, data, exit status ---------------------------------------

app_args=(one "two words" "" --appimage-offset "*")
for entry in "${modes[@]}"; do
  IFS='|' read -r name served prefix launcher option <<< "$entry"
  reason=$(mode_skip_reason "$name" "$served" "$prefix" "$launcher")
  if [ -n "$reason" ]; then skip "$name" "$reason"; continue; fi

  run_in "$work/caller" launch "$launcher" "$option" ../links/kevo-link "${app_args[@]}"
  appdir=$(field APPDIR)
  check "$name: runs AppRun (status 0)" test "$RC" -eq 0
  check "$name: served by $served" test "$(field served)" = "$served"
  check "$name: APPDIR is a private directory $prefix*" \
    test "${appdir#"$TMPDIR/$prefix"}" != "$appdir"
  expected=$(printf 'arg=%s\n' "${app_args[@]}")
  check "$name: arguments arrive unchanged, --appimage-* after the first included" \
    test "$(grep '^arg=' "$OUT")" = "$expected"
  check "$name: APPIMAGE is the image with links resolved" \
    test "$(field APPIMAGE)" = "$image"
  check "$name: ARGV0 is the name it was started by" test "$(field ARGV0)" = ../links/kevo-link
  check "$name: OWD and the working directory are the caller's" \
    test "$(field OWD):$(field PWD)" = "$work/caller:$work/caller"
  check "$name: file data reads back intact" \
    test "$(field data):$(field big)" = "payload-7f3e:$big_sum"
  expect_clean "$name"
  # Only as root: for a caller that may not write the file, the kernel's mincore, which fincore
  # asks, reports every page as resident.
  if [ "$served" = fuse ] && [ -z "$launcher" ]; then
    (export FIXTURE_MODE=unread && run_in "$work/caller" launch "$launcher" "$option" "$image")
    pages=$(((786433 + 4095) / 4096))
    check "$name: a file the app opens is in the page cache in full before it reads any, intact" \
      test "$(field resident):$(field unread)" = "$pages of $pages:$unread_sum"
    expect_clean "$name, file opened unread"
  fi

  # environment for the app | how the runtime must end
  for ending in "FIXTURE_EXIT=7|exit=7" "FIXTURE_EXIT=255|exit=255" \
    "FIXTURE_MODE=signal FIXTURE_SIGNAL=USR1|signal=10"; do
    IFS='|' read -r app_env expected <<< "$ending"
    # shellcheck disable=SC2086 # a list of assignments and a command prefix
    (cd "$work/caller" && export $app_env && status_of $launcher "$image" ${option:+"$option"})
    check "$name: the app's end ($expected) is passed on" test "$(tail -1 "$STATUS")" = "$expected"
  done
  expect_clean "$name after the status runs"
done

run_in "$work/caller" as_user_without_privileges "$image"
check "a refused mount says why before falling back" \
  grep -q 'cannot mount the image through FUSE (.*); running it from a temporary copy' "$ERR"
expect_clean "refused mount"

# --- Signals: a termination request for the whole process group -------------------------------

for entry in "${modes[@]}"; do
  IFS='|' read -r name served prefix launcher option <<< "$entry"
  case $name in fuse | fuse-as-user | env-extract-and-run | mount-not-permitted) ;; *) continue ;; esac
  reason=$(mode_skip_reason "$name" "$served" "$prefix" "$launcher")
  if [ -n "$reason" ]; then skip "$name: SIGTERM to the group" "$reason"; continue; fi
  pidfile=$work/tmp-pid
  rm -f "$pidfile"
  # shellcheck disable=SC2086 # the launcher is a command prefix
  (cd "$work/caller" && FIXTURE_MODE=wait-term FIXTURE_PIDFILE=$pidfile exec setsid $launcher \
    "$image" ${option:+"$option"}) > "$OUT" 2> "$ERR" &
  leader=$!
  for _ in $(seq 100); do [ -s "$pidfile" ] && break; sleep 0.05; done
  kill -TERM -- "-$leader" 2> /dev/null
  wait "$leader"
  RC=$?
  check "$name: after SIGTERM to the group the app still reads its files and its status 3 comes back" \
    test "$RC:$(field after-term)" = "3:payload-7f3e"
  expect_clean "$name after SIGTERM"
done

# --- FUSE only: killed outright, leftover processes ---------------------------------------------

if [ $fuse_as_root = yes ]; then
  pidfile=$work/tmp-pid
  rm -f "$pidfile"
  (cd "$work/caller" && FIXTURE_MODE=wait-term FIXTURE_PIDFILE=$pidfile exec setsid "$image") \
    > "$OUT" 2> "$ERR" &
  leader=$!
  disown "$leader"  # its death by SIGKILL is the point; the shell need not report it
  for _ in $(seq 100); do [ -s "$pidfile" ] && break; sleep 0.05; done
  kill -KILL "$leader"
  for _ in $(seq 60); do [ -z "$(grep -F " $TMPDIR/" /proc/mounts)" ] && break; sleep 0.05; done
  check "runtime killed with SIGKILL: fusermount3's watchdog removes the mount" \
    test -z "$(grep -F " $TMPDIR/" /proc/mounts)"
  kill -KILL -- "-$leader" 2> /dev/null
  clear_leftovers  # the empty mount point directory is all a SIGKILL leaves

  for launcher in "" as_user; do
    [ -z "$launcher" ] || [ $fuse_as_user = yes ] || continue
    who=${launcher:+ (as an unprivileged user)}
    rm -f "$work/caller/linger-out"
    FIXTURE_MODE=linger FIXTURE_LINGER=1 FIXTURE_OUT=$work/caller/linger-out FIXTURE_PIDFILE=$pidfile \
      run_in "$work/caller" $launcher "$image"
    check "a process the app left behind in the mount is served until it lets go$who" \
      test "$RC:$(cat "$work/caller/linger-out" 2> /dev/null)" = "0:payload-7f3e"
    expect_clean "leftover process$who"
  done

  started=$(date +%s)
  FIXTURE_MODE=linger FIXTURE_LINGER=30 FIXTURE_OUT=$work/caller/linger-out FIXTURE_PIDFILE=$pidfile \
    run_in "$work/caller" "$image"
  took=$(($(date +%s) - started))
  check "a process that never lets go is cut off after the grace period (took ${took}s)" \
    test "$RC" -eq 0 -a "$took" -ge 4 -a "$took" -le 12
  expect_clean "process that never lets go"
  kill "$(cat "$pidfile")" 2> /dev/null

  # An update renames a new image over the running one; the running one must keep reading its own.
  cp "$image" "$images/kept.AppImage"
  rm -rf "$work/AppDir2" && cp -a "$fixture" "$work/AppDir2"
  echo "late-replacement" > "$work/AppDir2/usr/share/fixture/late.txt"
  pack "$work/AppDir2" "$images/replacement.AppImage"
  rm -f "$pidfile" "$work/go"
  (cd "$work/caller" && FIXTURE_MODE=read-late FIXTURE_PIDFILE=$pidfile FIXTURE_GO=$work/go \
    exec "$images/kept.AppImage") > "$OUT" 2> "$ERR" &
  running=$!
  for _ in $(seq 100); do [ -s "$pidfile" ] && break; sleep 0.05; done
  mv -f "$images/replacement.AppImage" "$images/kept.AppImage"
  touch "$work/go"
  wait "$running"
  check "an image renamed over the running one changes nothing for it" \
    test "$?:$(field late)" = "0:late-original"
  expect_clean "replaced image"

  FIXTURE_MODE=nested FIXTURE_NESTED=$image run_in "$work/caller" "$image"
  inner_appdir=$(field inner-APPDIR)
  check "an image started from inside another image's mount gets the user's OWD and directory" \
    test "$(field inner-OWD):$(field inner-PWD)" = "$work/caller:$work/caller"
  check "... and a mount of its own" \
    test -n "$inner_appdir" -a "$inner_appdir" != "$(field APPDIR)"
  expect_clean "nested images"
else
  skip "SIGKILL, leftover-process and nested-image cases" "FUSE does not work here"
fi

# --- --appimage-extract -----------------------------------------------------------------------

fresh() { rm -rf "$work/x" && mkdir "$work/x" && chmod 0777 "$work/x"; }
fresh
run_in "$work/x" "$image" --appimage-extract
root=$work/x/squashfs-root
check "--appimage-extract succeeds" test "$RC" -eq 0
check "files, spaces in names and multi-block data come out intact" \
  test "$(cat "$root/usr/share/fixture/data.txt"):$(cat "$root/usr/share/fixture/with space.txt"):$(cksum < "$root/usr/share/fixture/big.bin")" \
  = "payload-7f3e:spaced:$big_sum"
check "links come out as links" test "$(readlink "$root/usr/bin/link")" = ../share/fixture/data.txt
check "AppRun stays executable" test -x "$root/AppRun"
check "set-user-id bits are dropped" test "$(stat -c %a "$root/usr/bin/tool")" = 755
check "a read-only directory stays writable for its owner" \
  test "$(stat -c %a "$root/usr/lib/readonly"):$(cat "$root/usr/lib/readonly/inside.txt")" = 755:inside
check "no temporary file is left" test -z "$(find "$root" -name '.appimage-extract-*')"

run_in "$work/x" "$image" --appimage-extract
check "extracting again over an earlier copy works" test "$RC" -eq 0

fresh
run_in "$work/x" as_user "$image" --appimage-extract 'usr/share/*'
check "a pattern extracts the matching subtree only (as an unprivileged user)" \
  test "$RC:$(cd "$root" && find . -path ./usr/share -prune -o -print | sort | tr '\n' ' ')" \
  = "0:. ./usr "
check "... with its contents" test -f "$root/usr/share/fixture/with space.txt"

fresh
run_in "$work/x" "$image" --appimage-extract 'nothing/*'
check "a pattern that matches nothing fails and creates nothing" \
  test "$RC:$(ls -A "$work/x")" = "1:" -a -n "$(grep -F 'nothing in the image matches' "$ERR")"

# Planted links in the target must be replaced, never written through or descended into.
outside=$work/outside
echo original > "$outside/victim"
fresh
mkdir -p "$root/usr/share/fixture"
ln -s "$outside/victim" "$root/usr/share/fixture/data.txt"
run_in "$work/x" "$image" --appimage-extract
check "a link planted at a file's place is replaced, not written through" \
  test "$RC:$(cat "$outside/victim"):$(test -L "$root/usr/share/fixture/data.txt" && echo link)" \
  = "0:original:"
reset_outside() { rm -rf "$outside/dir" && mkdir "$outside/dir"; }
fresh
reset_outside
mkdir -p "$root"
ln -s "$outside/dir" "$root/usr"
run_in "$work/x" "$image" --appimage-extract
check "a link planted at a directory's place stops the extraction" \
  test "$RC:$(ls -A "$outside/dir")" = "1:" -a -n "$(grep -F 'in the way' "$ERR")"
fresh
reset_outside
ln -s "$outside/dir" "$root"
run_in "$work/x" "$image" --appimage-extract
check "squashfs-root itself being a link stops the extraction" \
  test "$RC:$(ls -A "$outside/dir")" = "1:"

# --- Hostile images ---------------------------------------------------------------------------

# Names no mksquashfs would write are made by patching an image whose tables are stored
# uncompressed: a placeholder name is overwritten in place with one of the same length.
patched_image() { # patched_image OUT APPDIR FROM TO
  local out=$1 dir=$2 from=$3 to=$4 offsets
  mksquashfs "$dir" "$work/patch.sqfs" -comp zstd -noI -noD -noF -noX -root-owned -noappend \
    -quiet -no-progress > /dev/null || return 1
  offsets=$(LC_ALL=C grep -obUa -- "$from" "$work/patch.sqfs" | cut -d: -f1)
  [ "$(echo "$offsets" | wc -w)" -eq 1 ] || return 1
  printf '%s' "$to" | dd of="$work/patch.sqfs" bs=1 seek="$offsets" conv=notrunc status=none
  cat "$runtime" "$work/patch.sqfs" > "$out" && chmod 0755 "$out"
}
hostile=$work/hostile
rm -rf "$hostile" && mkdir -p "$hostile/usr"
cp "$here/fixture-AppRun" "$hostile/AppRun"
# '@' never occurs in the work directory's random name, so each placeholder appears once.
echo x > "$hostile/usr/@@"
echo x > "$hostile/usr/a@b"
mkdir -p "$hostile/@2"
echo x > "$hostile/@2/planted"
ln -s "$outside/dir" "$hostile/@1"

hostile_cases=(
  "a .. entry|@@|..|unsafe file name"
  "a name with a slash|a@b|a/b|unsafe file name"
  "a directory sharing its name with a link to outside|@2|@1|in the way"
)
for entry in "${hostile_cases[@]}"; do
  IFS='|' read -r what from to message <<< "$entry"
  img=$images/hostile.AppImage
  if ! patched_image "$img" "$hostile" "$from" "$to"; then
    fail "image with $what" "could not build the fixture"
    continue
  fi
  fresh
  reset_outside
  run_in "$work/x" "$img" --appimage-extract
  check "image with $what: --appimage-extract refuses it" \
    test "$RC" -eq 1 -a -n "$(grep -F "$message" "$ERR")"
  check "image with $what: nothing is written outside" test -z "$(ls -A "$outside/dir")"
  run_in "$work/x" env APPIMAGE_EXTRACT_AND_RUN=1 "$img"
  check "image with $what: extract-and-run refuses it" \
    test "$RC" -eq 1 -a -n "$(grep -F "$message" "$ERR")" -a -z "$(ls -A "$outside/dir")"
  expect_clean "image with $what"
done

# --- Broken images ----------------------------------------------------------------------------

broken=$images/broken.AppImage
image_size=$(stat -c %s "$image")
u64_at() { od -An -tu8 -j "$1" -N8 "$2" | tr -d ' '; }
make_broken() { # make_broken KIND
  case $1 in
    no-payload) cp "$runtime" "$broken" ;;
    truncated) head -c $(((image_size + runtime_size) / 2)) "$image" > "$broken" ;;
    bad-magic)
      cp "$image" "$broken"
      printf 'XXXX' | dd of="$broken" bs=1 seek="$runtime_size" conv=notrunc status=none
      ;;
    gzip)
      mksquashfs "$fixture" "$work/gzip.sqfs" -comp gzip -noappend -quiet -no-progress > /dev/null
      cat "$runtime" "$work/gzip.sqfs" > "$broken"
      ;;
    scrambled-inodes)
      cp "$image" "$broken"
      local from to
      from=$(u64_at $((runtime_size + 64)) "$image")
      to=$(u64_at $((runtime_size + 72)) "$image")
      head -c $((to - from)) /dev/zero | tr '\0' '\253' |
        dd of="$broken" bs=1 seek=$((runtime_size + from)) conv=notrunc status=none
      ;;
    no-apprun)
      rm -rf "$work/noapp" && mkdir -p "$work/noapp" && echo x > "$work/noapp/file"
      mksquashfs "$work/noapp" "$work/noapp.sqfs" -comp zstd -noappend -quiet -no-progress > /dev/null
      cat "$runtime" "$work/noapp.sqfs" > "$broken"
      ;;
  esac
  chmod 0755 "$broken"
}
# kind | message on stderr | does --appimage-extract still work
broken_cases=(
  "no-payload|no SquashFS image follows the runtime|no"
  "truncated|the image is truncated|no"
  "bad-magic|no valid SquashFS image at byte $runtime_size|no"
  "gzip|compressed with gzip; this runtime reads only lz4 and zstd images|no"
  "scrambled-inodes|cannot read|no"
  "no-apprun|the image has no AppRun|yes"
)
for entry in "${broken_cases[@]}"; do
  IFS='|' read -r kind message extractable <<< "$entry"
  make_broken "$kind"
  for action in run --appimage-extract-and-run --appimage-extract; do
    fresh
    if [ "$action" = run ]; then run_in "$work/x" "$broken"; else run_in "$work/x" "$broken" "$action"; fi
    if [ "$action" = --appimage-extract ] && [ "$extractable" = yes ]; then
      check "$kind image: $action still works" test "$RC" -eq 0 -a -f "$root/file"
      continue
    fi
    check "$kind image: $action fails cleanly with a clear message" \
      test "$RC" -eq 1 -a -n "$(grep -F "$message" "$ERR")" -a -z "$(ls -A "$work/x")"
  done
  expect_clean "$kind image"
done

# --- make-appimage.sh -------------------------------------------------------------------------

rm -rf "$work/noapprun" && mkdir -p "$work/noapprun"
rm -f "$images/out.AppImage"
RUNTIME=$runtime "$source_dir/make-appimage.sh" "$work/noapprun" "$images/out.AppImage" \
  > /dev/null 2>&1
check "make-appimage.sh refuses an AppDir without AppRun, writing nothing" \
  test $? -ne 0 -a ! -e "$images/out.AppImage"
RUNTIME=$empty_file "$source_dir/make-appimage.sh" "$fixture" "$images/out.AppImage" \
  > /dev/null 2>&1
check "make-appimage.sh refuses a runtime without the AppImage mark, writing nothing" \
  test $? -ne 0 -a ! -e "$images/out.AppImage" -a -z "$(find "$images" -name '.make-appimage.*')"

finish
