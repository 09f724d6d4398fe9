#!/usr/bin/env bash
# Runs the README's test command (the suite, `bash tools/test.sh --quick`)
# from a fresh clone in a fresh Debian 13 (trixie) system made with
# debootstrap, as root, in a directory only root may enter: the setup,
# build and suite on the release after the one this machine runs. The
# clone is of the last commit (what is not committed stays out).
#
#   bash tools/trixie.sh [directory]
#
# The system lands in the directory (default build-trixie/), debootstrap's
# output in debootstrap.log beside it. Packages come from the first Debian
# mirror of /etc/apt/sources.list* (or GLIMOR_DEBIAN_MIRROR). Without root
# (debootstrap and chroot need it) the stage is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "trixie.sh: skipped: debootstrap and chroot need root"
  exit 0
fi
command -v debootstrap >/dev/null || {
  echo "trixie.sh: debootstrap is missing: run bash tools/setup.sh" >&2
  exit 2
}
mirror=${GLIMOR_DEBIAN_MIRROR:-$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
  /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -oE '^(deb|URIs:)[[:space:]]+(\[[^]]*\][[:space:]]+)?https?://[^[:space:]]*/debian/?([[:space:]]|$)' |
  grep -oE 'https?://[^[:space:]]*' | head -n 1 || true)}
mirror=${mirror:-http://deb.debian.org/debian}
mkdir -p "${1:-build-trixie}"
dir=$(cd "${1:-build-trixie}" && pwd)
system="$dir/system"

mounts=()
# Unmounts what this script mounted, the last first.
unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
}
trap unmount_all EXIT
# Mounts at the path in the system what mount's other arguments say.
mount_in() {
  mkdir -p "$system$1"
  mount "${@:2}" "$system$1"
  mounts+=("$system$1")
}

start=$SECONDS
# An earlier run's mounts are gone with it; --one-file-system would stop at
# any left.
rm -rf --one-file-system "$system"
echo "== trixie: debootstrap from $mirror"
if ! debootstrap --variant=minbase trixie "$system" "$mirror" >"$dir/debootstrap.log" 2>&1; then
  tail -n 20 "$dir/debootstrap.log" >&2
  echo "trixie.sh: debootstrap failed (all of its output in $dir/debootstrap.log)" >&2
  exit 2
fi
cp /etc/resolv.conf "$system/etc/resolv.conf"
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts -t devpts devpts
mount_in /dev/shm -t tmpfs tmpfs
mount_in /tmp -t tmpfs tmpfs

# The clone, in root's home: of the checkout's last commit, or its files
# without build trees outside git.
chmod 0700 "$system/root"
if git rev-parse --git-dir >/dev/null 2>&1; then
  git clone -q "$PWD" "$system/root/glimor"
else
  mkdir "$system/root/glimor"
  tar -C . --exclude=./build --exclude='./build-*' --exclude='./obj-*' -cf - . |
    tar -C "$system/root/glimor" -xf -
fi
echo "== trixie: bash tools/test.sh --quick"
status=0
chroot "$system" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 CI="${CI:-}" /bin/bash -c 'cd /root/glimor && bash tools/test.sh --quick' ||
  status=$?
echo "== trixie: status $status after $((SECONDS - start)) s"
exit $status
