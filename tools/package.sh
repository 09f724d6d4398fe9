#!/usr/bin/env bash
# Builds the Debian packages: glimor (/usr/bin/glimor, the script library in
# /usr/share/tcltk/velor0.0, desktop entry, icons, manual page and
# documentation under /usr/share; dependencies from dpkg-shlibdeps) and
# libvelormisc-dev (headers under /usr/include/velor, the library, CMake and
# pkg-config files under Debian's multiarch library directory).
#
#   bash tools/package.sh [--arch arm64] [directory]
#
# The packages are made in the directory (default build-deb/, or
# build-deb-arm64/ for arm64); --arch arm64 cross-builds them with the
# toolchain of tools/setup.sh --arm64.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=$(dpkg --print-architecture)
if [ "${1:-}" = "--arch" ]; then
  arch="$2"
  shift 2
fi
options=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  [ "$arch" = arm64 ] || { echo "package.sh: no toolchain for $arch" >&2; exit 2; }
  options=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake")
  default=build-deb-arm64
  # dpkg-shlibdeps reads the packages' architecture from here.
  export DEB_HOST_ARCH=arm64
else
  default=build-deb
fi
build="${1:-$default}"
multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
BUILD_DIR="$build" BUILD_TYPE=Release bash tools/build.sh "${options[@]}" \
  -DGLIMOR_DEBIAN_LAYOUT=ON -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" \
  -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch" -DGLIMOR_BUILD_TESTS=OFF -DGLIMOR_BUILD_BENCH=OFF >/dev/null
cd "$build"
rm -f ./*.deb
cpack -G DEB >/dev/null
ls "$PWD"/*.deb
