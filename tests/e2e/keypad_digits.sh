#!/usr/bin/env bash
# The game turns on the terminal's keypad mode, in which the keypad's 1 arrives as Esc O q:
# at the player-count question it is the digit 1 and starts a one-player game.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start 40 25
e2e_to_player_count
e2e_expect_eq "keypad mode" 1 "$(e2e_pane_flag keypad_flag)"
_e2e_tmux send-keys -t e2e -H 1b 4f 71
e2e_wait_text 12 15 "BIBLE READY ?"
exit 0
