#!/usr/bin/env bash
# Runs the README's test command the way a new user would: from a clean clone of the
# committed tree, inside a pristine Debian 12 root (debootstrap --variant=minbase), so a
# package that only happens to be on this machine cannot hide a missing install step.
# Takes about 25 minutes. Needs root (debootstrap, chroot, mounts).
#
#   bash scripts/check-fresh.sh [--cold] [ROOT_DIR]   (default: a new folder under /var/tmp)
#
# The compiler cache of this machine (CCACHE_DIR, default ~/.cache/ccache) is lent to the
# fresh root to spare two cold builds: it holds object files only, and a header missing
# from the fresh root still fails the build there. --cold starts with an empty cache.
#
# Prints the tail of the run's log and its exit status, and exits with that status.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

[ "$(id -u)" -eq 0 ] || { echo "check-fresh: run as root (debootstrap and chroot need it)" >&2; exit 2; }

# The machine's configured Debian mirror: the first deb URI of bookworm in the apt sources.
mirror=$(
  { grep -hs -A3 '^Types:.*deb' /etc/apt/sources.list.d/*.sources |
      awk '/^URIs:/ { print $2 }'
    grep -hs '^deb ' /etc/apt/sources.list | awk '{ print $2 }'
  } | grep -m1 -v -e security -e nodesource -e google || true
)
mirror=${mirror:-http://deb.debian.org/debian}

if ! command -v debootstrap >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

cold=false
if [ "${1:-}" = --cold ]; then cold=true; shift; fi
root=${1:-$(mktemp -d /var/tmp/burrowly-fresh.XXXXXX)}
cache=${CCACHE_DIR:-$HOME/.cache/ccache}
log="$root.log"
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
bind() { mkdir -p "$root$2"; mount "${@:3}" "$1" "$root$2"; mounted+=("$root$2"); }

echo "check-fresh: debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 ||
  { tail -n 30 "$log"; echo "check-fresh: debootstrap failed"; exit 1; }

# The same sources as this machine (updates and security included), nothing else.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && cp "$f" "$root$f"
done
cp /etc/resolv.conf "$root/etc/resolv.conf"

# A clean clone of what is committed: no build folders, no uncommitted changes.
git clone -q --no-local "$repo" "$root/work/burrowly"

bind proc /proc -t proc
bind sysfs /sys -t sysfs
bind /dev /dev --bind
bind devpts /dev/pts -t devpts
bind tmpfs /dev/shm -t tmpfs
bind tmpfs /run -t tmpfs
if ! $cold; then
  mkdir -p "$cache"
  bind "$cache" /root/.cache/ccache --bind
fi

echo "check-fresh: running 'bash scripts/test.sh' in the fresh root (log: $log)"
status=0
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c 'cd /work/burrowly && bash scripts/test.sh' >>"$log" 2>&1 || status=$?

tail -n 40 "$log"
echo "check-fresh: exit status $status"
exit "$status"
