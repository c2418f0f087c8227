#!/usr/bin/env bash
# A terminal that cannot hide the cursor (TERM=vt100): the cursor waits at the bottom-right
# cell of the game area, wherever the game is centred, and stands at the typing during a line
# entry.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# Where the pane's cursor is, counted from 1: "row col".
cursor() { echo "$(( $(e2e_pane_flag cursor_y) + 1 )) $(( $(e2e_pane_flag cursor_x) + 1 ))"; }
wait_cursor() { e2e_wait_value "$2" "$1" cursor; }

e2e_start 40 25 vt100
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
wait_cursor "25 40" "cursor at the title"
e2e_resize 60 30
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
# The game area starts at row 3, column 11 of this pane.
wait_cursor "27 50" "cursor at the title, centred"

e2e_send x
e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
e2e_send x
e2e_wait_text 10 8 "HOW MANY PLAYERS, 1 OR 2 ?"
wait_cursor "27 50" "cursor at the player-count question"
e2e_type 2
e2e_wait_text 11 7 "PLAYER 1"
e2e_type "Ann"
e2e_wait_text 11 18 "Ann"
wait_cursor "13 31" "cursor in the name entry"
e2e_send Enter
e2e_type "Bob"
e2e_send Enter
e2e_wait_text 10 2 "ANN"
wait_cursor "27 50" "cursor after the name entries"
e2e_signal TERM
e2e_wait_exit 143
e2e_expect_restored
exit 0
