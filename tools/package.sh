#!/usr/bin/env bash
# Builds the Debian package into build-deb/: /usr/bin/glimor, the script
# library in /usr/share/tcltk/velor0.0, desktop entry, icons, manual page and
# documentation under /usr/share; dependencies from dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-deb BUILD_TYPE=Release bash tools/build.sh \
  -DGLIMOR_DEBIAN_LAYOUT=ON -DGLIMOR_BUILD_TESTS=OFF -DGLIMOR_BUILD_BENCH=OFF >/dev/null
cd build-deb
rm -f glimor_*.deb
cpack -G DEB >/dev/null
ls "$PWD"/glimor_*.deb
