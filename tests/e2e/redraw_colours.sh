#!/usr/bin/env bash
# A resize during a drill, in a terminal that erases in the current background (tmux): the
# too-small notice stands whole and in the terminal's own colours, nothing breaks in a tiny
# pane, and after growing back the margins around the game are the terminal's own again.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# Cells of the margins, in pane coordinates: corners, left and right of the game, below it.
margins() {
    local cell
    for cell in "1 1" "1 60" "15 1" "15 10" "15 51" "15 60" "28 30" "30 60"; do
        echo "$cell $(e2e_pane_cell $cell)"
    done
}
defaults() {
    local cell
    for cell in "1 1" "1 60" "15 1" "15 10" "15 51" "15 60" "28 30" "30 60"; do
        echo "$cell fg=default bg=default"
    done
}

e2e_start 60 30
e2e_expect_eq "margins at the start" "$(defaults)" "$(margins)"
e2e_to_player_count
e2e_send 1
e2e_wait_text 12 15 "BIBLE READY ?"
e2e_send x
e2e_wait_text 16 8 "PLEASE ENTER THE FIRST WORD"
# The answer echo leaves the pen on its blue background.
e2e_type "q"
e2e_wait_text 12 12 "Q"

e2e_resize 32 20
e2e_wait_pane "^ *Terminal too small:$"
e2e_wait_pane "^ *needs 40 x 24$"
colours=$(_e2e_tmux capture-pane -p -N -e -t e2e | grep -c $'\e' || true)
e2e_expect_eq "lines of the notice screen with colours" 0 "$colours"

e2e_resize 20 10
e2e_wait_pane "^Terminal too small:$"
e2e_wait_pane "^ *needs 40 x 24$"
for size in "12 3" "5 1"; do
    e2e_resize $size
    sleep 0.3
    e2e_wait_pane "^ *Termi"
done

e2e_resize 60 30
e2e_wait_text 16 8 "PLEASE ENTER THE FIRST WORD"
e2e_wait_text 12 12 "Q"
e2e_expect_eq "margins after growing back" "$(defaults)" "$(margins)"
e2e_expect_eq "answer echo" "fg=15 bg=4" "$(e2e_cell 12 12)"
e2e_send Enter
e2e_wait_text 21 10 "press  C  for next drill"
e2e_type "q"
e2e_wait_exit 0
e2e_expect_restored
exit 0
