# Returns the directories that may hold the package's script library, in the
# order they are searched; only existing, readable ones, each text once.
proc ZEL_ListLibraryCandidates {pfx PFX} {
    global zel_library env tk_library
    upvar #0 zel${pfx}_library pkglibrary
    set dirs {}
    set libvar [string toupper [ZEL${PFX}_PackageName]]_LIBRARY

    if {[info exists env($libvar)]} {
        ZEL_AppendUniqueExistingReadableDirectory dirs $env($libvar)
    }
    if {[info exists pkglibrary]} {
        ZEL_AppendUniqueExistingReadableDirectory dirs $pkglibrary
    }
    set execname [ZEL_NameOfExecutable]
    set parentDir [file dirname [file dirname $execname]]
    ZEL_AppendUniqueExistingReadableDirectory dirs [file join $parentDir library]
    if {[info exists zel_library]} {
        ZEL_AppendUniqueExistingReadableDirectory dirs $zel_library
    }
    set lib [ZEL${PFX}_FileNameBase]
    ZEL_AppendUniqueExistingReadableDirectory dirs \
        [file join [file dirname $parentDir] $lib library]
    if {[info exists zel_library]} {
        ZEL_AppendUniqueExistingReadableDirectory dirs \
            [file join [file dirname [file dirname $zel_library]] $lib library]
    }
    if {[info exists tk_library]} {
        ZEL_AppendUniqueExistingReadableDirectory dirs [file dirname $tk_library]
    }
    ZEL_AppendUniqueExistingReadableDirectory dirs [file dirname [info library]]
    return $dirs
}
