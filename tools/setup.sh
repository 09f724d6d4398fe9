#!/usr/bin/env bash
# Installs the Debian packages that building and testing glimor needs.
# As root it runs apt-get; otherwise it prints the apt-get line to run.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  tcl8.6 tk8.6 tcl8.6-dev tk8.6-dev libx11-dev
  googletest libgtest-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick
  gfortran valgrind clang libclang-rt-14-dev
  desktop-file-utils man-db dpkg-dev locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
