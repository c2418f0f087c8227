#!/usr/bin/env bash
# The title screen under the usual terminal types, in a locale without UTF-8 and in a UTF-8 one
# that is not installed: the texts in place, the frame drawn, colours as far as the terminal
# has them.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

line() { printf "%s%s%s" "$1" "$(printf "%37s" "" | sed "s/ /$2/g")" "$3"; }

# TERM, LANG, frame corner, line, side, then the cells of the frame and of "QUENDRIX".
cases=(
    "xterm-256color C.UTF-8 ╔ ═ ║;fg=6 bg=0;fg=10 bg=0"
    "xterm C.UTF-8 ╔ ═ ║;fg=6 bg=0;fg=2 bg=0 bold"
    "screen-256color C.UTF-8 ╔ ═ ║;fg=6 bg=0;fg=10 bg=0"
    "tmux-256color C.UTF-8 ╔ ═ ║;fg=6 bg=0;fg=10 bg=0"
    "linux C.UTF-8 ╔ ═ ║;fg=6 bg=0;fg=2 bg=0 bold"
    "vt100 C.UTF-8 ╔ ═ ║;fg=default bg=default;fg=default bg=default bold"
    "xterm-256color C + = |;fg=6 bg=0;fg=10 bg=0"
    "xterm-256color xx_XX.UTF-8 ╔ ═ ║;fg=6 bg=0;fg=10 bg=0"
)
for c in "${cases[@]}"; do
    IFS=';' read -r setup frame_style title_style <<<"$c"
    read -r term lang corner edge side <<<"$setup"
    echo "== TERM=$term LANG=$lang"
    e2e_start 40 25 "$term" "$lang"
    e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
    e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
    e2e_wait_text 9 17 "PRESENTS"
    e2e_wait_text 12 5 "B I B L E   Q U A R N   D R I L L"
    # The ASCII box uses + corners on all four, = along the top and bottom, | at the sides.
    e2e_expect_eq "frame top" " $(line "$corner" "$edge" "${corner/╔/╗}")" "$(e2e_row 4)"
    e2e_expect_eq "frame side" " $(line "$side" ' ' "$side")" "$(e2e_row 7)"
    e2e_expect_eq "frame colours" "$frame_style" "$(e2e_cell 4 2)"
    e2e_expect_eq "QUENDRIX colours" "$title_style" "$(e2e_cell 6 12)"
    e2e_send x
    e2e_wait_gone "QUENDRIX"
    e2e_press_until_exit Escape
    e2e_expect_restored
done
exit 0
