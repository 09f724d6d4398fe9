# The error box of the panic route. It is built from Tk's core widgets with
# bindings of its own, because it must also work when Tcl's or Tk's script
# library is missing or broken: the host skips loading tk.tcl for it.
proc ZEL_PanicBox {title message} {
    wm title . $title
    wm resizable . 0 0
    wm protocol . WM_DELETE_WINDOW {set ::zel_panic_done 1}
    . configure -padx 14 -pady 12
    label .icon -bitmap error -foreground red3
    label .text -text $message -justify left -anchor nw -wraplength 640
    button .ok -text OK -width 8 -default active \
        -command {set ::zel_panic_done 1}
    grid .icon .text -sticky nw -padx 6 -pady 6
    grid .ok - -pady {12 0}
    foreach sequence {<Return> <KP_Enter> <Escape> <space>} {
        bind . $sequence {set ::zel_panic_done 1}
    }
    bind .ok <ButtonRelease-1> {set ::zel_panic_done 1}

    update idletasks
    # Only Tcl's built-in commands are at hand here (max and min are not).
    set x [expr {([winfo screenwidth .] - [winfo reqwidth .]) / 2}]
    set y [expr {([winfo screenheight .] - [winfo reqheight .]) / 3}]
    if {$x < 0} {set x 0}
    if {$y < 0} {set y 0}
    wm geometry . +$x+$y
    bell
    tkwait visibility .
    focus -force .ok
    vwait ::zel_panic_done
}
