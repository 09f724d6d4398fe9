# The check that a Debian changelog's latest entry is for the version being
# built. Included, it defines changelog_version_check(<changelog> <version>);
# run as a script (cmake -DCHANGELOG=<file> -DVERSION=<version> -P ...), it
# makes the check once.

# Fails the configuration unless the changelog's first line is the heading
# of an entry for the version ("glimor (<version>) ..."). The version there
# may carry what Debian adds to the upstream one: a revision ("-1") or a
# suffix of a binary-only, non-maintainer or local upload ("+b1", "+nmu1").
function(changelog_version_check changelog version)
  file(READ "${changelog}" text LIMIT 200)
  string(FIND "${text}" "\n" end)
  string(SUBSTRING "${text}" 0 ${end} latest)
  set(upstream "")
  if(latest MATCHES "^glimor \\(([^)]*)\\) ")
    string(REGEX REPLACE "[-+][A-Za-z0-9.+~-]+$" "" upstream "${CMAKE_MATCH_1}")
  endif()
  if(NOT upstream STREQUAL version)
    message(FATAL_ERROR "${changelog}: the latest entry is not for version ${version} "
                        "(its first line: \"${latest}\"): add one at its top")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  changelog_version_check("${CHANGELOG}" "${VERSION}")
endif()
