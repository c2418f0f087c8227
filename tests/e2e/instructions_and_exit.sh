#!/usr/bin/env bash
# Start-up to the normal end in a real terminal: the instructions page after the title, Esc
# there, the closing line, and one more line in the run-counter file afterwards.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

printf '3\r\n7\r\n' >"$E2E_PLAY/QDNUM.DAT"
e2e_start 40 25 xterm-256color C.UTF-8
e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
e2e_send x

e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
e2e_wait_text 2 5 "BIBLE QUARN DRILL is based on the "
e2e_wait_text 8 5 "1 or 2 players.  Points are awarded"
e2e_wait_text 17 5 "Version Bible."
e2e_wait_text 20 5 "learn more about the Bible!"
e2e_expect_eq "empty row 13" "  ║$(printf '%36s' '')║" "$(e2e_row 13)"
# Colours as the terminal gets them (ANSI numbering: cyan is 6, blue is 4, red is 1).
e2e_expect_eq "page colours" "fg=0 bg=6" "$(e2e_cell 2 5)"
e2e_expect_eq "frame colours" "fg=4 bg=6" "$(e2e_cell 1 3)"
e2e_expect_eq "key line colours" "fg=7 bg=4" "$(e2e_cell 23 9)"

e2e_send Escape
e2e_wait_text 19 4 "I HOPE YOU ENJOYED BIBLE QUARN DRILL"
e2e_expect_eq "closing line" "   I HOPE YOU ENJOYED BIBLE QUARN DRILL " "$(e2e_row 19)"
e2e_expect_eq "greeting colours" "fg=7 bg=0" "$(e2e_cell 19 4)"
e2e_expect_eq "name colours" "fg=1 bg=0" "$(e2e_cell 19 39)"
e2e_expect_eq "row 2 after" "$(printf '%40s' '')" "$(e2e_row 2)"

e2e_wait_exit 0
e2e_expect_restored
e2e_expect_eq "run counter file" "$(printf '3\r\n7\r\n7\r\n' | od -An -c)" \
    "$(od -An -c "$E2E_PLAY/QDNUM.DAT")"
exit 0
