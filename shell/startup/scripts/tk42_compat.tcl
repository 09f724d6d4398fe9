# Tk 4.2 under Tcl 7.6 could not find its own library; point it beside Tcl's.
if {[string match 7.6 $tcl_version] && ![info exists tk_library]} {
    set tk_library [file join [file dirname $tcl_library] tk4.2]
}
