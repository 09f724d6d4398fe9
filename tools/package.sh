#!/usr/bin/env bash
# Builds the Debian packages: glimor (/usr/bin/glimor, the script library in
# /usr/share/tcltk/velor0.0, desktop entry, icons, manual page and
# documentation under /usr/share; dependencies from dpkg-shlibdeps) and
# libvelormisc-dev (headers under /usr/include/velor, the library, CMake and
# pkg-config files under Debian's multiarch library directory, and whatever
# else the build installs as component dev).
#
#   bash tools/package.sh [--arch arm64] [directory]
#
# The packages are made in the directory (default build-deb/, or
# build-deb-arm64/ for arm64); --arch arm64 cross-builds them with the
# toolchain of tools/setup.sh --arm64. The code is built with Debian's
# hardening flags (dpkg-buildflags, hardening=+all). The packages are
# reproducible: every time in them is SOURCE_DATE_EPOCH (default: the time
# of the last commit), so two builds of one commit give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
trap 'echo "package.sh: failed: $BASH_COMMAND (line $LINENO)" >&2' ERR

fail() {
  echo "package.sh: $*" >&2
  exit 2
}

arch=$(dpkg --print-architecture 2>/dev/null) || fail "dpkg is missing: this builds Debian packages"
if [ "${1:-}" = "--arch" ]; then
  [ $# -ge 2 ] || fail "--arch needs an architecture (arm64)"
  arch="$2"
  shift 2
fi
needed=(cmake cpack dpkg-architecture dpkg-buildflags dpkg-shlibdeps gzip)
options=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  [ "$arch" = arm64 ] || fail "no toolchain for $arch (arm64 only)"
  options=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake")
  needed+=(aarch64-linux-gnu-g++ aarch64-linux-gnu-strip)
  default=build-deb-arm64
  # dpkg-buildflags and dpkg-shlibdeps read the packages' architecture from here.
  export DEB_HOST_ARCH=arm64
  setup="bash tools/setup.sh --arm64"
else
  default=build-deb
  setup="bash tools/setup.sh"
fi
missing=()
for program in "${needed[@]}"; do
  command -v "$program" >/dev/null || missing+=("$program")
done
[ ${#missing[@]} -eq 0 ] || fail "missing ${missing[*]}; run $setup"
build="${1:-$default}"
multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null) ||
  fail "dpkg-architecture knows no multiarch name for $arch"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    fail "not a git checkout: set SOURCE_DATE_EPOCH to the time the packages should carry"
fi
export SOURCE_DATE_EPOCH

# Debian's flags for the target. This dpkg's hardening=+all lacks the
# stack-clash and control-flow protections that later ones add: they are
# added here (IBT and shadow stack on amd64, BTI and PAC on arm64).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$cppflags $(dpkg-buildflags --get CFLAGS)"
cxxflags="$cppflags $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
extra=()
[[ " $cxxflags " == *" -fstack-clash-protection "* ]] || extra+=(-fstack-clash-protection)
case "$arch" in
  amd64) [[ " $cxxflags " == *" -fcf-protection"* ]] || extra+=(-fcf-protection) ;;
  arm64) [[ " $cxxflags " == *" -mbranch-protection"* ]] || extra+=(-mbranch-protection=standard) ;;
esac
# dpkg-buildflags maps the checkout's path to "."; the map is written again
# here, quoted for the compiler's command line (the path may hold blanks),
# and the build directory's path is mapped as well (the later map wins), so
# that neither path reaches the objects.
mkdir -p "$build"
sourcemap="-ffile-prefix-map=$PWD=."
cflags=${cflags//"$sourcemap"/}
cxxflags=${cxxflags//"$sourcemap"/}
extra+=("$(printf %q "$sourcemap")" "$(printf %q "-ffile-prefix-map=$(cd "$build" && pwd)=build")")
cflags="$cflags ${extra[*]}"
cxxflags="$cxxflags ${extra[*]}"

log="$build/package.log"
if ! BUILD_DIR="$build" BUILD_TYPE=Release bash tools/build.sh "${options[@]}" \
    -DGLIMOR_DEBIAN_LAYOUT=ON -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
    -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch" -DGLIMOR_BUILD_TESTS=OFF \
    -DGLIMOR_BUILD_BENCH=OFF >"$log" 2>&1; then
  cat "$log" >&2
  fail "the build failed (output above, kept in $log)"
fi
cd "$build"
rm -f ./*.deb
if ! cpack -G DEB >>package.log 2>&1; then
  cat package.log >&2
  fail "cpack failed (output above, kept in $log)"
fi
ls "$PWD"/*.deb
