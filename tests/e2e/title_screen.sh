#!/usr/bin/env bash
# The title screen in a pane of the game's size and centred in a larger one: its texts, frame
# and colours; a key ends it, and after the program the shell's screen is back as it was.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

line() { printf "%s%s%s" "$1" "$(printf "%37s" "" | sed "s/ /$2/g")" "$3"; }

for size in "40 25" "100 40"; do
    e2e_start $size xterm-256color C.UTF-8
    e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
    e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
    e2e_wait_text 9 17 "PRESENTS"
    e2e_wait_text 12 5 "B I B L E   Q U A R N   D R I L L"
    e2e_expect_eq "frame top" " $(line ╔ ═ ╗)" "$(e2e_row 4)"
    for r in 5 10 17; do
        e2e_expect_eq "frame side, row $r" " $(line ║ ' ' ║)" "$(e2e_row $r)"
    done
    e2e_expect_eq "frame bottom" " $(line ╚ ═ ╝)" "$(e2e_row 18)"
    # Colours as the terminal gets them (ANSI numbering: cyan is 6, brown is 3).
    e2e_expect_eq "frame colours" "fg=6 bg=0" "$(e2e_cell 4 2)"
    e2e_expect_eq "QUENDRIX colours" "fg=10 bg=0" "$(e2e_cell 6 12)"
    e2e_expect_eq "PRESENTS colours" "fg=14 bg=0" "$(e2e_cell 9 17)"
    e2e_expect_eq "title colours" "fg=9 bg=0" "$(e2e_cell 12 5)"
    e2e_expect_eq "PRESS colours" "fg=3 bg=0" "$(e2e_cell 21 9)"
    e2e_expect_eq "cursor hidden" 0 "$(e2e_pane_flag cursor_flag)"
    if [ "$size" != "40 25" ]; then
        # Nothing outside the centred area.
        e2e_capture | head -n 7 | grep -q '[^ ]' && e2e_fail "text above the centred area"
    fi

    e2e_send x
    e2e_wait_gone "QUENDRIX"
    # Whatever comes next (the instructions, a missing-file report) ends with Esc.
    e2e_press_until_exit Escape
    e2e_expect_restored
    e2e_capture | grep -q "QUENDRIX\|PRESS ANY KEY" && e2e_fail "game text left on the shell's screen"
done
exit 0
