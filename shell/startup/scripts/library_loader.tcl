# Finds the script library and sources its initialisation script.
proc _ZEL_Init {} {
    rename _ZEL_Init {}

    # Sources the first candidate's init script that loads without error;
    # raises the failure message, with every error met, when none does.
    # With VELOR_LIBRARY_TRACE set (to anything), each candidate tried and
    # what became of it goes to standard error as well, since the error of
    # a candidate that a later one replaces is otherwise never shown.
    proc ZEL_SourceInitScript {pfx} {
        global zel${pfx}_library errorInfo
        set PFX [string toupper $pfx]
        set dirs [ZEL_ListLibraryCandidates $pfx $PFX]
        set trace [info exists ::env(VELOR_LIBRARY_TRACE)]
        set errors {}
        foreach i $dirs {
            set zel${pfx}_library $i
            set base [ZEL${PFX}_FileNameBase]
            set zel${pfx}file [file join $i $base[ZEL${PFX}_Version] $base.tcl]
            if {![interp issafe] && ![file exists [set zel${pfx}file]]} {
                if {$trace} {
                    puts stderr "library candidate $i: no [set zel${pfx}file]"
                }
                continue
            }
            if {![catch {uplevel #0 [list source [set zel${pfx}file]]} msg]} {
                if {$trace} {
                    puts stderr "library candidate $i: [set zel${pfx}file] loaded"
                }
                return
            }
            if {$trace} {
                puts stderr "library candidate $i: [set zel${pfx}file] failed:\n$errorInfo"
            }
            append errors [set zel${pfx}file] ":\n\t" $msg "\n\n" $errorInfo "\n\n"
        }

        set name [ZEL${PFX}_PackageName]
        set base [ZEL${PFX}_FileNameBase]
        set relpath [file join $base[ZEL${PFX}_Version] $base.tcl]
        set libvar [string toupper $name]_LIBRARY
        set message "$name initialization failure.\n\n"
        append message "Can't find a usable initialization script, " $relpath ",\n"
        append message "in the following directories:\n\n"
        append message [join $dirs "\n"] "\n\n"
        append message $name " probably hasn't been "
        append message "installed properly.\n\n"
        append message "Either (re-)install " $name ", "
        append message "or set the environment variable "
        append message $libvar "\nto the name "
        append message "of a directory containing  an error-free "
        append message $relpath ". "
        append message "\n\nError details:\n"
        append message "---------------------------\n"
        append message $errors
        error $message
    }

    ZEL_SourceInitScript {}
}
_ZEL_Init
