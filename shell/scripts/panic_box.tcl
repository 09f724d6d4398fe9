# The error box of the panic route. It is built from Tk's core widgets with
# bindings of its own, because it must also work when Tcl's or Tk's script
# library is missing or broken: the host skips loading tk.tcl for it. The box
# never exceeds the screen: a long text scrolls inside it (wheel, keys, the
# scroll bar) with the OK button always in view. The text can be selected
# with the mouse or Ctrl+A, and copied with Ctrl+C or through the X
# selection, so that users can paste it into a report.
proc ZEL_PanicBox {title message} {
    # Laid out while withdrawn, so that the box appears once, at its size.
    wm withdraw .
    wm title . $title
    wm resizable . 0 0
    wm protocol . WM_DELETE_WINDOW {set ::zel_panic_done 1}
    . configure -padx 14 -pady 12
    ZEL_PanicIcon .icon
    text .text -wrap word -relief flat -borderwidth 0 -highlightthickness 0 \
        -background [. cget -background] -cursor xterm -padx 2 -pady 2
    .text insert end $message
    .text configure -state disabled
    scrollbar .scroll -orient vertical -command {.text yview}
    button .ok -text OK -width 8 -default active \
        -command {set ::zel_panic_done 1}
    grid .icon .text .scroll -sticky nw -padx 6 -pady 6
    grid configure .text -sticky nsew
    grid configure .scroll -sticky ns -padx 0
    grid .ok - - -pady {12 0}
    grid remove .scroll

    ZEL_PanicFitText $message
    ZEL_PanicBindings

    update idletasks
    # Only Tcl's built-in commands are at hand here (max and min are not).
    set x [expr {([winfo screenwidth .] - [winfo reqwidth .]) / 2}]
    set y [expr {([winfo screenheight .] - [winfo reqheight .]) / 3}]
    if {$x < 0} {set x 0}
    if {$y < 0} {set y 0}
    wm geometry . +$x+$y
    wm deiconify .
    bell
    tkwait visibility .
    raise .
    focus -force .ok
    vwait ::zel_panic_done
}

# The error sign, drawn at the screen's scaling: a red disc with a white
# cross, 24 points across (32 pixels at 96 dots per inch).
proc ZEL_PanicIcon {path} {
    set size [winfo pixels . 24p]
    set stroke [expr {($size + 7) / 8}]
    canvas $path -width $size -height $size -highlightthickness 0 -borderwidth 0 \
        -background [. cget -background]
    $path create oval 0 0 $size $size -fill red3 -outline red3
    set near [expr {$size * 0.3}]
    set far [expr {$size * 0.7}]
    $path create line $near $near $far $far -fill white -width $stroke
    $path create line $near $far $far $near -fill white -width $stroke
}

# Sizes the text: as wide as its longest line, from 30 to 80 characters
# (fewer on a narrow screen), and as many lines as the text widget itself
# counts once it has wrapped the message at that width (word wrapping, tabs
# and wide characters all take room), but never so many that the box is
# taller than the screen: then the scroll bar shows.
proc ZEL_PanicFitText {message} {
    set font [.text cget -font]
    set longest 30
    foreach line [split $message \n] {
        if {[string length $line] > $longest} {set longest [string length $line]}
    }
    set columns [expr {([winfo screenwidth .] - 120) / [font measure $font 0]}]
    if {$columns > 80} {set columns 80}
    if {$columns > $longest} {set columns $longest}
    if {$columns < 20} {set columns 20}
    .text configure -width $columns -height 1
    # The grid lays the text out at its width even while the box is withdrawn.
    update idletasks
    set lines [.text count -update -displaylines 1.0 end]
    if {$lines < 1} {set lines 1}
    .text configure -height $lines
    update idletasks
    set room [expr {[winfo screenheight .] - 80}]
    set linespace [font metrics $font -linespace]
    set over [expr {[winfo reqheight .] - $room}]
    if {$over > 0} {
        set lines [expr {$lines - ($over + $linespace - 1) / $linespace}]
        if {$lines < 3} {set lines 3}
        .text configure -height $lines
        grid .scroll
    }
    .text configure -yscrollcommand ZEL_PanicScrollSet
}

# Shows the scroll bar's position, and the bar itself as soon as the text
# does not fit the box (it then stays, so the layout cannot swing).
proc ZEL_PanicScrollSet {first last} {
    .scroll set $first $last
    if {$first > 0 || $last < 1} {grid .scroll}
}

proc ZEL_PanicBindings {} {
    foreach sequence {<Return> <KP_Enter> <Escape> <space>} {
        bind . $sequence {set ::zel_panic_done 1}
    }
    bind .ok <ButtonRelease-1> {set ::zel_panic_done 1}

    # Scrolling: keys anywhere in the box, the wheel over the text or bar.
    foreach {sequence amount unit} {
        <Up> -1 units <Down> 1 units <Prior> -1 pages <Next> 1 pages
    } {
        bind . $sequence [list .text yview scroll $amount $unit]
    }
    bind . <Home> {.text yview moveto 0}
    bind . <End> {.text yview moveto 1}
    foreach widget {.text .scroll} {
        bind $widget <Button-4> {.text yview scroll -3 units}
        bind $widget <Button-5> {.text yview scroll 3 units}
    }
    bind .scroll <Button-1> {ZEL_PanicScrollPress %x %y}
    bind .scroll <B1-Motion> {ZEL_PanicScrollDrag %y}

    # Selecting and copying. A selection in the text is the X selection too.
    bind .text <Button-1> {
        .text tag remove sel 1.0 end
        .text mark set zel_anchor @%x,%y
    }
    bind .text <B1-Motion> {ZEL_PanicSelectTo %x %y}
    bind . <Control-a> {.text tag add sel 1.0 end-1c}
    bind . <Control-c> ZEL_PanicCopy
}

proc ZEL_PanicScrollPress {x y} {
    global zel_panic_drag
    set zel_panic_drag {}
    switch -- [.scroll identify $x $y] {
        arrow1 {.text yview scroll -1 units}
        arrow2 {.text yview scroll 1 units}
        trough1 {.text yview scroll -1 pages}
        trough2 {.text yview scroll 1 pages}
        slider {set zel_panic_drag [list $y [lindex [.text yview] 0]]}
    }
}

proc ZEL_PanicScrollDrag {y} {
    global zel_panic_drag
    if {$zel_panic_drag eq ""} return
    lassign $zel_panic_drag start first
    .text yview moveto [expr {$first + [.scroll delta 0 [expr {$y - $start}]]}]
}

# Selects from where the button went down to the pointer, scrolling when
# the pointer leaves the text above or below.
proc ZEL_PanicSelectTo {x y} {
    if {$y < 0} {
        .text yview scroll -1 units
    } elseif {$y > [winfo height .text]} {
        .text yview scroll 1 units
    }
    .text tag remove sel 1.0 end
    set here [.text index @$x,$y]
    if {[.text compare $here < zel_anchor]} {
        .text tag add sel $here zel_anchor
    } else {
        .text tag add sel zel_anchor $here
    }
}

# Puts the selected text, or the whole message when nothing is selected, on
# the clipboard.
proc ZEL_PanicCopy {} {
    if {[llength [.text tag ranges sel]] > 0} {
        set text [.text get sel.first sel.last]
    } else {
        set text [.text get 1.0 end-1c]
    }
    clipboard clear
    clipboard append -- $text
}
