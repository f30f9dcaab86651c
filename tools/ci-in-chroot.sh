#!/usr/bin/env bash
# Runs .ci/run on a fresh clone of a branch inside a bare Debian 12 (a
# debootstrap minbase with only git and make added), so that the run relies
# on nothing installed by hand on this machine: the Makefile has to install
# every package the build and the tests need.
#
#   tools/ci-in-chroot.sh [REPOSITORY] [BRANCH] [DIR]
#
# Defaults: this repository, main, a new folder under /var/tmp. Needs root.
# A DIR that already holds such a chroot is reused as it is (no new clone).
# JOBS, when set, is handed on to make (build parallelism).
# The chroot gets the machine's apt sources and settings, /proc, /sys, /dev
# (with /dev/fuse), /dev/pts and /dev/shm. It is left in DIR for a look
# afterwards. Ends with .ci/run's status.
set -euo pipefail
repository=$(realpath "${1:-$(dirname "$0")/..}")
branch=${2:-main}
dir=${3:-$(mktemp -d /var/tmp/kevo-ci-chroot.XXXXXX)}
root=$dir/root

if [ "$(id -u)" -ne 0 ]; then
  echo "ci-in-chroot: needs root (debootstrap, mounts)" >&2
  exit 2
fi
command -v debootstrap >/dev/null || {
  echo "ci-in-chroot: debootstrap is missing: apt-get install debootstrap" >&2
  exit 2
}

if [ -d "$root/src" ]; then
  # A chroot made before: the run again, on what it installed and built itself.
  echo "ci-in-chroot: reusing the chroot in $root"
else
  mirror=$(awk '/^URIs:/ {u = $2} /^Suites:.*bookworm( |$)/ && u != "" {print u; exit}' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  echo "ci-in-chroot: debootstrap minbase bookworm from $mirror into $root"
  debootstrap --variant=minbase --include=git,make,ca-certificates bookworm "$root" "$mirror" \
    >"$dir/debootstrap.log" 2>&1 || {
    echo "ci-in-chroot: debootstrap failed, see $dir/debootstrap.log" >&2
    exit 1
  }
  # The machine's package sources and apt settings, as the Makefile's apt-get
  # would find them on a fresh machine of this kind.
  rm -f "$root/etc/apt/sources.list"
  cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
  [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
  cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
  cp /etc/resolv.conf "$root/etc/resolv.conf"

  git clone -q --branch "$branch" "$repository" "$root/src"
fi

[ -e /dev/fuse ] || echo "ci-in-chroot: no /dev/fuse here; the image checks will say so" >&2

# The run gets a mount namespace of its own whose root is the chroot, made
# the root by pivot_root rather than chroot: as on a machine, the root is a
# mount point (unshare -m needs that) and paths under /proc/PID read the
# same from every namespace the tests make. The mounts go with the
# namespace.
inside() {
  set -e
  local root=$1
  shift
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mkdir -p "$root/.old-root"
  cd "$root"
  pivot_root . .old-root
  cd /
  umount -l /.old-root
  exec "$@"
}
echo "ci-in-chroot: running .ci/run in $root/src"
set +e
unshare --mount --propagation private -- bash -c "$(declare -f inside); inside \"\$@\"" _ \
  "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root CI=true LANG=C.UTF-8 ${JOBS:+JOBS=$JOBS} bash -c 'cd /src && bash .ci/run </dev/null'
status=$?
echo "ci-in-chroot: .ci/run ended with status $status"
exit $status
