# misc_version_rule(<version>)
#
# The support library's compatibility rule, for the library of version
# <version> ("major.minor.patch"): a copy of the library of version E may
# stand in for it (glimor loads a module built with E, find_package takes
# this SDK for a request of E) when E's first VELOR_MISC_EQUAL_PARTS numbers
# are the version's and the number after them, if any, is no greater than
# the version's. For 0.x that is the whole version; from 1.0 on the major
# version, with a minor version no newer (the patch does not count). Sets in
# the caller's scope:
#   VELOR_MISC_EQUAL_PARTS     the rule's count for <version>;
#   VELOR_MISC_EQUAL_PARTS_0x  the count for any 0.x version, and
#   VELOR_MISC_EQUAL_PARTS_1   the count from 1.0 on (glimor's load check
#                              judges a module against the version it runs);
#   VELOR_MISC_ABI             the name of the inline namespace that the
#                              library's names live in, made of those numbers
#                              (v0_<minor>_<patch>, v<major>), so that copies
#                              the rule keeps apart never stand in for each
#                              other at link or load time either.
function(misc_version_rule version)
  set(zero 3)
  set(later 1)
  string(REPLACE "." ";" parts "${version}")
  list(GET parts 0 major)
  if(major EQUAL 0)
    set(equal ${zero})
  else()
    set(equal ${later})
  endif()
  list(SUBLIST parts 0 ${equal} shared)
  string(JOIN _ abi ${shared})
  set(VELOR_MISC_EQUAL_PARTS ${equal} PARENT_SCOPE)
  set(VELOR_MISC_EQUAL_PARTS_0x ${zero} PARENT_SCOPE)
  set(VELOR_MISC_EQUAL_PARTS_1 ${later} PARENT_SCOPE)
  set(VELOR_MISC_ABI v${abi} PARENT_SCOPE)
endfunction()
