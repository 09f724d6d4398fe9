#!/usr/bin/env bash
# The package check's two builds of the Debian packages (tools/package.sh,
# without the suite): from copies of the checkout at different paths, under
# umask 022 and 077, in different time zones and locales, side by side, into
# first/ and second/ of the directory given. Skipped (status 77) unless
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
package="$(cd "$(dirname "$0")/.." && pwd)/tools/package.sh"
rm -rf "$dir"
mkdir -p "$dir/elsewhere"
export DEB_BUILD_OPTIONS="nocheck parallel=3"
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 bash "$package" "$@" "$dir/first") &
first=$!
(umask 077 && TZ=Pacific/Kiritimati LC_ALL=POSIX bash "$package" "$@" "$dir/elsewhere/second") &
second=$!
status=0
wait $first || status=1
wait $second || status=1
exit $status
