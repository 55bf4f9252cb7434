#!/usr/bin/env bash
# The README's `make test` on a fresh Debian 13 (trixie), as a new workstation would run it: a
# chroot made with debootstrap from the Debian archive this system's apt uses (suites trixie,
# trixie-updates and trixie-security), reused by later runs, with /proc, /sys, /dev, /dev/pts and
# /dev/shm mounted into it; the tree's committed state cloned into it afresh, then `make test`
# there. The mounts go on every way out, also after a failure. Root only.
#
# Usage: scripts/test-debian13.sh [CHROOT_DIR]   (default build-debian13/root)
# DEBIAN_ARCHIVE and DEBIAN_SECURITY_ARCHIVE name the archives where apt's sources name none.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(realpath -m "${1:-$here/build-debian13/root}")
[ "$(id -u)" -eq 0 ] || { echo "test-debian13: run as root (debootstrap, chroot, mounts)" >&2; exit 1; }
started=$(date +%s)
say() { echo "== test-debian13: $* ($(($(date +%s) - started)) s)"; }

# The archives this system's apt already uses: the main one and the security one.
archive_of() { apt-cache policy 2>/dev/null | awk -v re="$1" '$2 ~ re && $3 ~ /\/main$/ { print $2; exit }'; }
archive=${DEBIAN_ARCHIVE:-$(archive_of '/debian/?$')}
security=${DEBIAN_SECURITY_ARCHIVE:-$(archive_of '/debian-security/?$')}
[ -n "$archive" ] || { echo "test-debian13: no Debian archive in apt's sources; set DEBIAN_ARCHIVE" >&2; exit 1; }
[ -n "$security" ] || security="${archive%/debian}/debian-security"

command -v debootstrap >/dev/null || {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
}

mounted=()
cleanup() {
  local status=$?
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  say "ended with status $status"
  exit "$status"
}
trap cleanup EXIT INT TERM

if [ ! -x "$root/usr/bin/make" ]; then
  say "making the chroot in $root from $archive"
  rm -rf "$root"
  mkdir -p "$root"
  debootstrap --variant=minbase --include=ca-certificates,git,make trixie "$root" "$archive"
fi
cat >"$root/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $archive
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
rm -f "$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The chroot's root is a mount point of its own, as a system's root is: the tests' mount
# namespaces (the package tests' disposable copies of the system) change its propagation.
mount --bind "$root" "$root"
mounted+=("$root")
mount --make-rprivate "$root"
for d in proc sys dev dev/pts dev/shm; do
  mkdir -p "$root/$d"
  case "$d" in
  proc) mount -t proc proc "$root/proc" ;;
  sys) mount -t sysfs sysfs "$root/sys" ;;
  *) mount --bind "/$d" "$root/$d" ;;
  esac
  mounted+=("$root/$d")
done

say "cloning the tree's committed state into /root/krv"
rm -rf "$root/root/krv"
git clone -q --no-local "$here" "$root/root/krv"
say "make test in the chroot"
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  ${JOBS:+JOBS=$JOBS} bash -c 'cd /root/krv && make test'
say "make test passed"
