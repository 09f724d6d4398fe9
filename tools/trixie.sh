#!/usr/bin/env bash
# Runs the README's two commands (`bash tools/test.sh --quick`, the suite,
# and `bash tools/start.sh`, until glimor's window shows) from a fresh clone
# in a fresh Debian 13 (trixie) system made with debootstrap: as root, in a
# directory only root may enter, then as an ordinary user with the packages
# installed. The clone is of the last commit (what is not committed stays
# out). Past the installing of packages, all of it runs without the
# machine's network, so that it meets no X server of the machine's.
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
for tool in debootstrap ip; do
  command -v "$tool" >/dev/null || {
    echo "trixie.sh: $tool is missing: run bash tools/setup.sh" >&2
    exit 2
  }
done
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
# The system's root is a mount of its own, as a booted system's is: the
# tests that make a private mount namespace (unshare -m) need it. It keeps
# the device files debootstrap made: the machine's /dev is not shared with
# what runs there. Terminals come from a devpts of its own.
mount_in "" --bind "$system"
mount --make-private "$system"  # what is mounted inside stays inside
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts
ln -sfn pts/ptmx "$system/dev/ptmx"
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
# Sets run_as to what runs the script ($3) with bash in the system as the
# user ($1), from the home given ($2).
user_command() {
  run_as=(chroot "$system" /usr/sbin/runuser -u "$1" -- /usr/bin/env -i HOME="$2"
    PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 CI="${CI:-}" /bin/bash -c "$3")
}
# Runs it.
online() {
  user_command "$@"
  "${run_as[@]}"
}
# Runs it in a network namespace of its own, with only a loopback: the X
# clients there reach only the X servers started there, not the machine's
# (an X server's abstract socket belongs to its network namespace, not to
# the file system).
in_system() {
  user_command "$@"
  unshare -n /bin/sh -c 'ip link set lo up && exec "$@"' sh "${run_as[@]}"
}
# glimor, started by tools/start.sh on an X server of its own, opens its
# main window within 60 s; then it is ended.
started='set -e
Xvfb :77 -nolisten tcp >/dev/null 2>&1 & server=$!
trap "kill $server" EXIT
export DISPLAY=:77
bash tools/start.sh >start.log 2>&1 & glimor=$!
for i in $(seq 600); do
  if xdotool search --onlyvisible --name "^Glimor\$" >/dev/null 2>&1; then
    kill $glimor; echo "glimor opened its window"; exit 0
  fi
  kill -0 $glimor 2>/dev/null || break
  sleep 0.1
done
kill $glimor 2>/dev/null || true
cat start.log; echo "tools/start.sh: no glimor window" >&2; exit 1'

status=0
echo "== trixie: as root, bash tools/test.sh --quick and bash tools/start.sh"
# test.sh starts by installing what is missing: that step is taken first,
# on the network.
online root /root 'cd /root/glimor && bash tools/setup.sh' || status=$?
[ $status -ne 0 ] || in_system root /root 'cd /root/glimor && bash tools/test.sh --quick' ||
  status=$?
[ $status -ne 0 ] || in_system root /root "cd /root/glimor && $started" || status=$?
# An ordinary user, with the packages now installed: its own clone.
if [ $status -eq 0 ]; then
  echo "== trixie: as an ordinary user, the same"
  chroot "$system" /bin/sh -c 'useradd -m glimor-user &&
    git clone -q /root/glimor /home/glimor-user/glimor &&
    chown -R glimor-user: /home/glimor-user/glimor' || status=$?
  [ $status -ne 0 ] || in_system glimor-user /home/glimor-user \
    'cd ~/glimor && bash tools/test.sh --quick' || status=$?
  [ $status -ne 0 ] || in_system glimor-user /home/glimor-user "cd ~/glimor && $started" ||
    status=$?
fi
echo "== trixie: status $status after $((SECONDS - start)) s"
exit $status
