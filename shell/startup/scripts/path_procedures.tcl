# Path helpers of the library search.

# Appends dir to the caller's list variable named listref when dir is an
# existing, readable directory whose exact text is not in the list yet.
proc ZEL_AppendUniqueExistingReadableDirectory {listref dir} {
    upvar 1 $listref list
    if {![file isdirectory $dir]} {
        return
    }
    if {![file readable $dir]} {
        return
    }
    if {[lsearch -exact $list $dir] >= 0} {
        return
    }
    lappend list $dir
}

# Returns the absolute path of the running executable; the working directory
# is the same after the call as before it.
proc ZEL_NameOfExecutable {} {
    set tclanswer [info nameofexecutable]
    set savedir [pwd]
    cd [file dirname $tclanswer]
    set myanswer [pwd]
    cd $savedir
    return [file join $myanswer [file tail $tclanswer]]
}
