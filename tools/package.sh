#!/usr/bin/env bash
# Builds the Debian packages (glimor, libvelormisc-dev, glimor-dbgsym) with
# dpkg-buildpackage from a copy of this checkout, as a Debian maintainer
# would from debian/.
#
#   bash tools/package.sh [--arch arm64] [directory]
#
# The packages land in the directory (default build-deb/, or
# build-deb-<arch>/ with --arch), the copy and the build in its
# subdirectory source/, dpkg-buildpackage's output in package.log. Natively
# the build runs the test suite (dh_auto_test) unless DEB_BUILD_OPTIONS
# holds nocheck; --arch cross-builds for that architecture with the
# toolchain of tools/setup.sh --arm64, without the suite.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "package.sh: $*" >&2
  exit 2
}

options=(-us -uc -b)
default=build-deb
if [ "${1:-}" = "--arch" ]; then
  [ $# -ge 2 ] || fail "--arch needs an architecture (arm64)"
  options+=(-a "$2" -Pcross,nocheck)
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck"
  default="build-deb-$2"
  shift 2
fi
command -v dpkg-buildpackage >/dev/null || fail "dpkg-buildpackage is missing: run bash tools/setup.sh"
mkdir -p "${1:-$default}"
out=$(cd "${1:-$default}" && pwd)
rm -rf "$out/source" "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes

# The copy leaves out version control, build trees and the output directory
# itself (when it lies in the checkout).
excludes=(--exclude=./.git --exclude=./build --exclude='./build-*' --exclude='./obj-*')
case "$out" in
  "$PWD"/*) excludes+=("--exclude=./${out#"$PWD"/}") ;;
esac
mkdir "$out/source"
tar -C . "${excludes[@]}" -cf - . | tar -C "$out/source" -xf -
log="$out/package.log"
if ! (cd "$out/source" && dpkg-buildpackage "${options[@]}") >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  fail "dpkg-buildpackage failed (the end of its output above, all of it in $log)"
fi
ls "$out"/*.deb
