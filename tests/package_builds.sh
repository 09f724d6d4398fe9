#!/usr/bin/env bash
# The package check's builds of the Debian packages (tools/package.sh), side
# by side: from copies of the checkout at different paths, under umask 022
# and 077, in different time zones and locales, into first/ and second/ of
# the directory given. The first build runs the test suite (dh_auto_test,
# under make) with a home that cannot be written, as Debian's build daemons
# give; the second does not. Natively two more: a binary-only upload of the
# same source (a "+b1" changelog entry, into binnmu/), and the source
# package (dpkg-source, into source/). Skipped (status 77) unless
# GLIMOR_TEST_PACKAGE_CHECK=1.
#
#   bash tests/package_builds.sh <directory> [--arch arm64]
set -euo pipefail
if [ "${GLIMOR_TEST_PACKAGE_CHECK:-}" != 1 ]; then
  echo "builds the packages twice: set GLIMOR_TEST_PACKAGE_CHECK=1 to run the package check"
  exit 77
fi
dir=$1
shift
tree="$(cd "$(dirname "$0")/.." && pwd)"
package="$tree/tools/package.sh"
rm -rf "$dir"
mkdir -p "$dir/elsewhere"

# A copy of the checkout without version control and build trees.
copy_tree() {
  mkdir -p "$1"
  tar -C "$tree" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude='./obj-*' \
    -cf - . | tar -C "$1" -xf -
}

pids=()
checked="parallel=6"
[ $# -eq 0 ] || checked="nocheck parallel=3"  # a cross build runs no tests
# A home under /proc: not there, and not to be made, even by root.
(umask 022 && export TZ=UTC LC_ALL=C.UTF-8 HOME=/proc/nonexistent-home DEB_BUILD_OPTIONS="$checked" &&
  bash "$package" "$@" "$dir/first") &
pids+=($!)
(umask 077 && export TZ=Pacific/Kiritimati LC_ALL=POSIX DEB_BUILD_OPTIONS="nocheck parallel=3" &&
  bash "$package" "$@" "$dir/elsewhere/second") &
pids+=($!)
if [ $# -eq 0 ]; then
  # The binary-only upload's entry, dated as the latest one.
  copy_tree "$dir/binnmu-tree"
  latest=$(sed -n 's/^ -- .*>  //p' "$tree/debian/changelog" | head -n 1)
  version=$(sed -n '1s/^glimor (\([^)]*\)).*/\1/p' "$tree/debian/changelog")
  {
    printf 'glimor (%s+b1) unstable; urgency=medium, binary-only=yes\n\n' "$version"
    printf '  * Binary-only non-maintainer upload: rebuilt against the archive.\n\n'
    printf ' -- Glimor maintainers <glimor-maintainers@example.org>  %s\n\n' "$latest"
    cat "$tree/debian/changelog"
  } >"$dir/binnmu-tree/debian/changelog.new"
  mv "$dir/binnmu-tree/debian/changelog.new" "$dir/binnmu-tree/debian/changelog"
  (export DEB_BUILD_OPTIONS="nocheck parallel=3" &&
    bash "$dir/binnmu-tree/tools/package.sh" "$dir/binnmu") &
  pids+=($!)
fi
status=0
if [ $# -eq 0 ]; then
  copy_tree "$dir/source/glimor"
  (cd "$dir/source" && dpkg-source -b glimor >dpkg-source.log 2>&1) ||
    { cat "$dir/source/dpkg-source.log" >&2; status=1; }
fi
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
