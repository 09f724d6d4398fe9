# Initialisation script of the Velor script library: Glimor's main window and
# the message dialogs that the framework's compiled code reports through.

# The folder this script was loaded from, for the library's own files.
set _zel_velorFolder [file dirname [file normalize [info script]]]

# Builds Glimor's main window; closing it or File > Quit ends the program.
proc _ZEL_StartGui {} {
    wm title . Glimor
    ZEL_SetWindowIcon
    wm protocol . WM_DELETE_WINDOW ZEL_Quit
    wm minsize . 360 160

    option add *tearOff 0
    menu .menubar
    menu .menubar.file
    .menubar.file add command -label Quit -underline 0 \
        -accelerator Ctrl+Q -command ZEL_Quit
    menu .menubar.help
    .menubar.help add command -label About -underline 0 -command ZEL_About
    .menubar add cascade -label File -underline 0 -menu .menubar.file
    .menubar add cascade -label Help -underline 0 -menu .menubar.help
    . configure -menu .menubar
    bind . <Control-q> ZEL_Quit

    ttk::frame .body -padding 24
    ttk::label .body.title -text Glimor -font {TkHeadingFont 16}
    ttk::label .body.subtitle \
        -text "[ZEL_PackageName] framework [ZEL_PatchLevel]"
    pack .body.title .body.subtitle -anchor w
    pack .body -fill both -expand 1
    return 0
}

# Gives every window of the program the Glimor icon, for taskbars and window
# lists; a missing icon file only leaves the default.
proc ZEL_SetWindowIcon {} {
    global _zel_velorFolder
    set file [file join $_zel_velorFolder glimor-48.png]
    if {[file readable $file]
            && ![catch {image create photo ZEL_GlimorIcon -file $file}]} {
        wm iconphoto . -default ZEL_GlimorIcon
    }
}

proc ZEL_Quit {} {
    exit 0
}

# Text of the About box: the framework's identity, the interpreter's patch
# levels and the library directory that was loaded.
proc ZEL_AboutText {} {
    global zel_library tk_patchLevel
    return [join [list \
        "Glimor" \
        "" \
        "[ZEL_PackageName] version [ZEL_Version], patch level [ZEL_PatchLevel]" \
        "Tcl [info patchlevel], Tk $tk_patchLevel" \
        "Script library: $zel_library"] "\n"]
}

proc ZEL_About {} {
    tk_messageBox -parent . -title "About Glimor" -icon info -type ok \
        -message [ZEL_AboutText]
}

# The dialog procedures of the framework's message reporting. Each takes the
# message text, a title (may be empty) and a third word, and returns an
# integer text.
proc ZEL_InfoDialog {message title kind} {
    if {$title eq ""} {
        set title "Glimor Info"
    }
    tk_messageBox -title $title -icon info -type ok -message $message
    return 0
}

proc ZEL_NonFatalError {message title code} {
    if {$title eq ""} {
        set title "Glimor Warning"
    }
    tk_messageBox -title $title -icon warning -type ok -message $message
    return 0
}

# Shows the message, then ends the program with the given exit code.
proc ZEL_FatalError {message title code} {
    if {$title eq ""} {
        set title "Glimor Fatal Error"
    }
    tk_messageBox -title $title -icon error -type ok -message $message
    if {![string is integer -strict $code]} {
        set code 1
    }
    exit $code
}
