#!/usr/bin/env bash
# Return as CR LF (a terminal in new-line mode, a telnet link, a pasted line with Windows line
# ends) is one Enter: "Bob" CR LF takes player 1's name and leaves player 2's to be typed.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start 40 25
e2e_to_player_count
e2e_type 2
e2e_wait_text 11 7 "PLAYER 1"
# B o b CR LF in one burst.
_e2e_tmux send-keys -t e2e -H 42 6f 62 0d 0a
e2e_type "Ann"
e2e_send Enter
e2e_wait_text 10 2 "BOB        YOU PRESS  A  TO ANSWER!"
e2e_wait_text 14 2 "ANN        YOU PRESS  L  TO ANSWER!"
exit 0
