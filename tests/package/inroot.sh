#!/usr/bin/env bash
# Runs a command in a mount namespace of its own (root only), so that nothing mounted for it
# outlives it, whatever becomes of the command:
#
#   inroot.sh [--system DIR] [--ca FILE] [--user UID:GID] -- COMMAND [ARG...]
#
# --system DIR  a disposable copy of this system: an overlay of / whose changes land in DIR
#               (and stay there for the next run with the same DIR), with the real /proc,
#               /dev, /sys and /tmp; COMMAND runs chrooted into it
# --ca FILE     one more certificate authority in the system's store, for COMMAND only
# --user U:G    COMMAND runs as that user and group, without supplementary groups
#
# The exit code is COMMAND's; a termination signal is passed on to it, and COMMAND run as
# another user is killed when this script is.
set -euo pipefail

die() { echo "inroot: $*" >&2; exit 125; }
# Its own tools come from the system's folders, whatever PATH the command is given.
tool() { PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v "$1" || die "no $1"; }

if [ -z "${INROOT_NAMESPACE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || die "must run as root"
  INROOT_NAMESPACE=1 exec "$(tool unshare)" --mount --propagation private -- "$0" "$@"
fi
unset INROOT_NAMESPACE

system="" ca="" user=""
while [ $# -gt 0 ]; do
  case "$1" in
  --system) system=$(realpath -m "$2"); shift 2 ;;
  --ca) ca=$(realpath "$2"); shift 2 ;;
  --user) user=$2; shift 2 ;;
  --) shift; break ;;
  *) die "unknown option $1" ;;
  esac
done
[ $# -gt 0 ] || die "no command"

root=/
if [ -n "$system" ]; then
  mkdir -p "$system/upper" "$system/work" "$system/merged"
  mount -t overlay overlay \
    -o "lowerdir=/,upperdir=$system/upper,workdir=$system/work" "$system/merged" ||
    die "cannot mount an overlay of / (no overlayfs here?)"
  for d in proc dev sys tmp; do mount --rbind "/$d" "$system/merged/$d"; done
  root="$system/merged"
fi

staging=""
if [ -n "$ca" ]; then
  if [ -n "$system" ]; then
    cp "$ca" "$root/etc/ssl/certs/inroot-ca.pem"
  else
    staging=$(mktemp -d)
    chmod 0755 "$staging"
    cp -a /etc/ssl/certs/. "$staging/"
    cp "$ca" "$staging/inroot-ca.pem"
    mount --bind "$staging" /etc/ssl/certs
  fi
fi

command=("$@")
# The user's command ends with this script, even when the script is killed outright.
[ -n "$user" ] && command=("$(tool setpriv)" --reuid "${user%%:*}" --regid "${user##*:}"
  --clear-groups --pdeathsig KILL -- "${command[@]}")
[ "$root" != / ] && command=("$(tool chroot)" "$root" "${command[@]}")

# In the background it would read /dev/null: it keeps this script's standard input.
"${command[@]}" <&0 &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' TERM INT
# A signal passed on ends the first wait early; the second gives the command's own status.
wait "$child" || true
rc=0
wait "$child" || rc=$?
if [ -n "$staging" ]; then umount /etc/ssl/certs && rm -rf "$staging"; fi
exit "$rc"
