# A fragment of a script library that uses the velordemo extension: source
# it from velor.tcl after the extension's build (or install) directory is on
# auto_path, for example
#     lappend auto_path /path/to/build-examples
#     source [file join [file dirname [info script]] velordemo.tcl]

package require velordemo

# Adds Help > Greeting to Glimor's main window; the greeting is made by the
# extension and shown through the framework's information dialog.
proc ZELDEMO_AddMenu {} {
    if {[winfo exists .menubar.help]} {
        .menubar.help add command -label Greeting -command ZELDEMO_Greet
    }
}

proc ZELDEMO_Greet {} {
    velordemo::info [velordemo::greeting $::tcl_platform(user)]
}

ZELDEMO_AddMenu
