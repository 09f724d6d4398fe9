# The window that the start-up benchmark opens in both glimor and wish: the
# shipped main window's widgets; once "." is mapped the program writes
# "mapped" and exits.
option add *tearOff 0
wm title . Glimor
menu .menubar
menu .menubar.file
.menubar.file add command -label Quit -underline 0 -accelerator Ctrl+Q -command {exit 0}
menu .menubar.help
.menubar.help add command -label About -underline 0
.menubar add cascade -label File -underline 0 -menu .menubar.file
.menubar add cascade -label Help -underline 0 -menu .menubar.help
. configure -menu .menubar
ttk::frame .body -padding 24
ttk::label .body.title -text Glimor -font {TkHeadingFont 16}
ttk::label .body.subtitle -text "Velor framework 0.0b0"
pack .body.title .body.subtitle -anchor w
pack .body -fill both -expand 1
bind . <Map> {if {"%W" eq "."} {puts mapped; exit 0}}
