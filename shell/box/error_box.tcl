# The error box of the panic route. It is built from Tk's core widgets with
# bindings of its own, because it must also work when Tcl's or Tk's script
# library is missing or broken: the host skips loading tk.tcl for it. The box
# never exceeds the monitor: a long text scrolls inside it (wheel, keys, the
# scroll bar) with the OK button always in view. The text can be selected
# with the mouse or Ctrl+A, and copied with Ctrl+C or through the X
# selection, so that users can paste it into a report; a clipboard manager
# keeps the copy once the box is gone.
# The box's look is its own: every colour, the spacing, the state of the
# text and the paddings are set on the widgets, so that the user's X
# resources (which Tk reads into the option database) cannot hide the text
# or make the box larger than the screen; fonts from the resources are kept
# within bounds. The area is the monitor's (x y width height), keys the key
# codes of A and C, so that Ctrl+A and Ctrl+C work in any layout.
# Tk's C code calls this when the pointer moves to another screen; tk.tcl,
# which defines it, is not loaded for the box.
namespace eval ::tk {}
proc ::tk::ScreenChanged {screen} {}

proc ZEL_ErrorBox {title message area keys copy} {
    global zel_panic_area zel_panic_keys zel_panic_copy
    set zel_panic_area $area
    set zel_panic_keys $keys
    set zel_panic_copy $copy
    # Laid out while withdrawn, so that the box appears once, at its size.
    wm withdraw .
    wm title . $title
    wm resizable . 0 0
    wm protocol . WM_DELETE_WINDOW {set ::zel_panic_done 1}
    set face #d9d9d9
    . configure -padx 14 -pady 12 -background $face -borderwidth 0 -highlightthickness 0
    text .text -wrap word -relief flat -borderwidth 0 -highlightthickness 0 \
        -foreground #000000 -background $face -selectforeground #000000 \
        -selectbackground #c3c3c3 -inactiveselectbackground #c3c3c3 -selectborderwidth 0 \
        -spacing1 0 -spacing2 0 -spacing3 0 -padx 2 -pady 2 -insertwidth 0 \
        -exportselection 1 -tabs {} -state normal -cursor xterm
    ZEL_PanicBoundFont .text
    .text insert end $message
    .text configure -state disabled
    ZEL_PanicIcon .icon [font metrics [.text cget -font] -linespace] $face
    scrollbar .scroll -orient vertical -command {.text yview} -width 11 -borderwidth 1 \
        -highlightthickness 0 -background $face -activebackground #ececec \
        -troughcolor #c3c3c3 -relief sunken -elementborderwidth 1
    button .ok -text OK -width 8 -default active -command {set ::zel_panic_done 1} \
        -foreground #000000 -background $face -activeforeground #000000 \
        -activebackground #ececec -highlightbackground $face -highlightcolor #000000 \
        -borderwidth 1 -highlightthickness 1 -padx 9 -pady 3 -relief raised -state normal
    ZEL_PanicBoundFont .ok
    grid .icon .text .scroll -sticky nw -padx 6 -pady 6
    grid configure .text -sticky nsew
    grid configure .scroll -sticky ns -padx 0
    grid .ok - - -pady {12 0}
    grid remove .scroll

    ZEL_PanicFitText $message
    ZEL_PanicBindings

    update idletasks
    lassign $area left top width height
    set x [expr {$left + ($width - [winfo reqwidth .]) / 2}]
    set y [expr {$top + ($height - [winfo reqheight .]) / 3}]
    if {$x < $left} {set x $left}
    if {$y < $top} {set y $top}
    wm geometry . +$x+$y
    # A dialog to the desktop, above other windows (an always-on-top one of
    # another application would hide the box while it holds the focus), and
    # this process's window (Tk sets _NET_WM_PID with the client machine),
    # of the start-up it ends.
    wm attributes . -type dialog -topmost 1
    wm client . [info hostname]
    ZEL_PanicDeclare
    wm deiconify .
    bell
    tkwait visibility .
    raise .
    focus -force .ok
    ZEL_PanicStartupComplete
    vwait ::zel_panic_done
    wm withdraw .
    ZEL_PanicHandOverClipboard
}

# Keeps the widget's font between 10 pixels a line and a sixteenth of the
# monitor's height (a 24th of its width on a narrow one), replacing it by the
# same font at a size that fits when it is outside. Only Tcl's built-in
# commands are at hand here (the math functions max and min are not used).
proc ZEL_PanicBoundFont {widget} {
    lassign $::zel_panic_area left top width height
    set low 10
    set high [expr {$height / 16}]
    if {$width / 24 < $high} {set high [expr {$width / 24}]}
    if {$high < $low} {set high $low}
    set font [$widget cget -font]
    set space [font metrics $font -linespace]
    if {$space >= $low && $space <= $high} return
    set target [expr {$space < $low ? $low : $high}]
    set bounded [font create {*}[font actual $font]]
    set size [expr {-$target * 4 / 5}]
    for {set i 0} {$i < 8} {incr i} {
        font configure $bounded -size $size
        set space [font metrics $bounded -linespace]
        if {$space >= $low && $space <= $high} break
        set size [expr {$space > $high ? $size + 1 : $size - 1}]
        if {$size > -1} break
    }
    $widget configure -font $bounded
}

# The error sign: a red disc with a white cross, 24 points across (32
# pixels at 96 dots per inch), but from 16 pixels to three text lines.
proc ZEL_PanicIcon {path linespace face} {
    set size [winfo pixels . 24p]
    if {$size > 3 * $linespace} {set size [expr {3 * $linespace}]}
    if {$size < 16} {set size 16}
    set stroke [expr {($size + 7) / 8}]
    canvas $path -width $size -height $size -highlightthickness 0 -borderwidth 0 \
        -background $face
    $path create oval 0 0 $size $size -fill red3 -outline red3
    set near [expr {$size * 0.3}]
    set far [expr {$size * 0.7}]
    $path create line $near $near $far $far -fill white -width $stroke
    $path create line $near $far $far $near -fill white -width $stroke
}

# Sizes the text: as wide as its longest line, from 30 to 80 characters
# (fewer when the monitor is narrower: the rest of the box is measured), and
# as many lines as the text widget itself counts once it has wrapped the
# message at that width (word wrapping, tabs and wide characters all take
# room), but never so many that the box is taller than the monitor: then
# the scroll bar shows.
proc ZEL_PanicFitText {message} {
    lassign $::zel_panic_area left top width height
    set font [.text cget -font]
    set longest 30
    foreach line [split $message \n] {
        if {[string length $line] > $longest} {set longest [string length $line]}
    }
    .text configure -width 10 -height 1
    update idletasks
    set rest [expr {[winfo reqwidth .] - [winfo reqwidth .text] + [winfo reqwidth .scroll]}]
    set inside [expr {[winfo reqwidth .text] - 10 * [font measure $font 0]}]
    set columns [expr {($width - 16 - $rest - $inside) / [font measure $font 0]}]
    if {$columns > 80} {set columns 80}
    if {$columns > $longest} {set columns $longest}
    if {$columns < 10} {set columns 10}
    .text configure -width $columns -height 1
    # The grid lays the text out at its width even while the box is withdrawn.
    update idletasks
    set lines [.text count -update -displaylines 1.0 end]
    if {$lines < 1} {set lines 1}
    .text configure -height $lines
    update idletasks
    set room [expr {$height - 80}]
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
    selection handle -selection PRIMARY -type UTF8_STRING -format UTF8_STRING .text \
        ZEL_PanicSelectedUtf8
    bind . <Control-Key> {ZEL_PanicControlKey %K %k}
}

# Ctrl+A selects everything, Ctrl+C copies: by the key symbol (either case,
# so Caps Lock does not matter) or by the physical key (in a layout whose
# keys give other symbols, such as a Cyrillic one).
proc ZEL_PanicControlKey {keysym keycode} {
    lassign $::zel_panic_keys a c
    if {$keysym eq "a" || $keysym eq "A" || $keycode == $a} {
        .text tag add sel 1.0 end-1c
    } elseif {$keysym eq "c" || $keysym eq "C" || $keycode == $c} {
        ZEL_PanicCopy
    }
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

# The text as UTF-8 for the UTF8_STRING target of a selection. Tk hands
# that target over in the interpreter's own form (NUL as C0 80, a character
# beyond the Basic Multilingual Plane as two surrogate halves), so it gets
# the text's UTF-8 bytes, carried through the identity encoding; a NUL,
# which Tk cuts a selection at, becomes U+FFFD there.
proc ZEL_PanicUtf8 {text} {
    encoding convertfrom identity \
        [encoding convertto utf-8 [string map [list \0 \uFFFD] $text]]
}

# Puts the selected text on the clipboard; with nothing selected, the text
# to copy (the crash report the message names) or, without one, the whole
# message.
proc ZEL_PanicCopy {} {
    if {[llength [.text tag ranges sel]] > 0} {
        set text [.text get sel.first sel.last]
    } elseif {$::zel_panic_copy ne ""} {
        set text $::zel_panic_copy
    } else {
        set text [.text get 1.0 end-1c]
    }
    clipboard clear
    clipboard append -- $text
    clipboard append -type UTF8_STRING -format UTF8_STRING -- [ZEL_PanicUtf8 $text]
    set ::zel_panic_copied 1
}

# The X selection's UTF8_STRING target (the text widget answers the others):
# the selected text's UTF-8 from the character Tk asks for on (Tk keeps
# what does not fit for its next request). The text is cut before its
# conversion: a cut of the converted text would be converted back to the
# interpreter's form.
proc ZEL_PanicSelectedUtf8 {offset most} {
    if {[llength [.text tag ranges sel]] == 0} {return ""}
    ZEL_PanicUtf8 [string range [.text get sel.first sel.last] $offset end]
}

# A copy would go with the box's process: when a clipboard manager runs, it
# is asked to take the clipboard over (the SAVE_TARGETS convention). Tk
# answers the manager's requests while it waits, and gives up after a few
# seconds without an answer.
proc ZEL_PanicHandOverClipboard {} {
    if {![info exists ::zel_panic_copied]} return
    catch {selection get -selection CLIPBOARD_MANAGER -type SAVE_TARGETS}
}
