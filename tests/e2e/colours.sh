#!/usr/bin/env bash
# Colours and blinking through the key probe's sample cells, on a terminal with 16 colours,
# one with 8 (bright as bold) and one with none (reverse on coloured backgrounds, a glyph in
# its own background colour hidden).
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# TERM; then the cells X (blinking red), Y (blue on cyan), Z (bright white), and the row.
cases=(
    "xterm-256color;fg=1 bg=0 blink;fg=4 bg=6;fg=15 bg=0;XYZW"
    "xterm;fg=1 bg=0 blink;fg=4 bg=6;fg=7 bg=0 bold;XYZW"
    "vt100;fg=default bg=default blink;fg=default bg=default reverse;fg=default bg=default bold;XYZ"
)
for c in "${cases[@]}"; do
    IFS=';' read -r term x y z row <<<"$c"
    echo "== TERM=$term"
    e2e_start 40 25 "$term"
    e2e_wait_text 1 1 "KEY PROBE"
    e2e_type "g"
    e2e_wait_text 23 1 "$row "
    e2e_expect_eq "blinking red" "$x" "$(e2e_cell 23 1)"
    e2e_expect_eq "blue on cyan" "$y" "$(e2e_cell 23 2)"
    e2e_expect_eq "bright white" "$z" "$(e2e_cell 23 3)"
    e2e_type "."
    e2e_wait_exit 0
done
exit 0
