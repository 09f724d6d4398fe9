#!/usr/bin/env bash
# Builds the Debian packages into the given directory (default build-deb/): glimor (/usr/bin/glimor, the
# script library in /usr/share/tcltk/velor0.0, desktop entry, icons, manual
# page and documentation under /usr/share; dependencies from dpkg-shlibdeps)
# and libvelormisc-dev (headers under /usr/include/velor, the library, CMake
# and pkg-config files under Debian's multiarch library directory).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-deb}"
BUILD_DIR="$build" BUILD_TYPE=Release bash tools/build.sh \
  -DGLIMOR_DEBIAN_LAYOUT=ON -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" -DGLIMOR_BUILD_TESTS=OFF -DGLIMOR_BUILD_BENCH=OFF >/dev/null
cd "$build"
rm -f ./*.deb
cpack -G DEB >/dev/null
ls "$PWD"/*.deb
