#!/usr/bin/env bash
# Installs the Debian packages that building and testing glimor needs
# (qemu-user runs the tests under other processor models and, with --arm64,
# the arm64 tests). With --arm64, also the cross toolchain and the arm64
# libraries (multiarch, beside the native ones).
# As root it runs apt-get, waiting up to GLIMOR_APT_LOCK_WAIT seconds (600)
# while another apt-get or dpkg holds the package manager's lock; otherwise
# it prints the command to run as root.
set -euo pipefail

packages=(
  build-essential cmake g++ make pkg-config
  tcl8.6 tk8.6 tcl8.6-dev tk8.6-dev tcl-dev tk-dev libx11-dev
  googletest libgtest-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick
  gfortran valgrind clang qemu-user gcovr tcl-thread ninja-build git
  desktop-file-utils man-db dpkg-dev locales lintian devscripts doxygen clang-format
  debhelper appstream debootstrap iproute2
  libxrandr-dev libxtst-dev x11-xserver-utils x11-xkb-utils openbox libdw-dev stress-ng
)
foreign=()
# elfutils' libdw for the arm64 tests' error box: libdw1t64 from Debian 13 on.
libdw=libdw1
apt-cache show libdw1t64 >/dev/null 2>&1 && libdw=libdw1t64
if [ "${1:-}" = "--arm64" ]; then
  foreign=(arm64)
  packages+=(
    crossbuild-essential-arm64 binutils-aarch64-linux-gnu
    libc6-dev:arm64 tcl8.6-dev:arm64 tk8.6-dev:arm64 tcl-dev:arm64 tk-dev:arm64
    libx11-dev:arm64 libgtest-dev:arm64 libbenchmark-dev:arm64 pkgconf:arm64 tcl-thread:arm64
    libxrandr-dev:arm64 libxtst-dev:arm64 libstdc++6:arm64 "$libdw:arm64" libdw-dev:arm64
  )
fi

# Runs apt-get with the arguments. While another apt-get or dpkg holds the
# package manager's lock, it says so and tries again every 5 seconds, for
# GLIMOR_APT_LOCK_WAIT seconds at most.
apt_get() {
  local limit=${GLIMOR_APT_LOCK_WAIT:-600} waited=0 status errors
  errors=$(mktemp)
  while :; do
    status=0
    LC_ALL=C apt-get "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ "$waited" -ge "$limit" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      echo "setup.sh: the package manager's lock was still held after ${limit} s" >&2
      return "$status"
    fi
    [ "$waited" -eq 0 ] &&
      echo "setup.sh: another apt-get or dpkg holds the package manager's lock: waiting for it (${limit} s at most)" >&2
    sleep 5
    waited=$((waited + 5))
  done
}

updated=false
# Installs the packages named that are missing (as root), or prints the
# command that does (exits 1).
install_missing() {
  local missing=() p arch
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    for arch in "${foreign[@]}"; do
      dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
    done
    $updated || apt_get update -q
    updated=true
    apt_get install -y -q --no-install-recommends "${missing[@]}"
  else
    # su asks for root's password; where root has none (sudo's systems),
    # sudo runs the same line.
    local commands=""
    for arch in "${foreign[@]}"; do
      commands+="dpkg --add-architecture $arch && "
    done
    commands+="apt-get update && apt-get install ${missing[*]}"
    echo "Missing packages. Install them as root with:" >&2
    echo "  su -c '$commands'" >&2
    exit 1
  fi
}

install_missing "${packages[@]}"
# The sanitizer and libFuzzer runtimes are packaged for each major version
# of clang: those of the installed one.
clang_major=$(clang -dumpversion)
install_missing "libclang-rt-${clang_major%%.*}-dev"

# Tcl's own load and unload tests, with the test packages of unix/dltest,
# run inside glimor (extension_guard_test): Debian's tcl8.6 source package,
# unpacked into /usr/local/src/tcl8.6 (needs a deb-src line for apt-get).
tcl_source=/usr/local/src/tcl8.6
if [ ! -f "$tcl_source/unix/dltest/pkga.c" ]; then
  if [ "$(id -u)" -eq 0 ] && scratch=$(mktemp -d) &&
    (cd "$scratch" && apt-get source -q --download-only tcl8.6 >/dev/null 2>&1); then
    rm -rf "$tcl_source"
    dpkg-source --no-check -x "$scratch"/tcl8.6_*.dsc "$tcl_source" >/dev/null
    rm -rf "$scratch"
  else
    echo "Tcl's load tests are skipped without Debian's tcl8.6 source in $tcl_source:" >&2
    echo "  add a deb-src line, then: apt-get source tcl8.6 and unpack it there" >&2
  fi
fi
