#!/usr/bin/env bash
# Esc pressed twice in quick succession (one burst, as tmux within its escape-time or a fast
# typist sends it) is two Esc keys: on the instructions page the first one ends the program
# by the exit sequence (the second cuts its closing line short), where one unknown key would
# have started a game; so it does at the player-count question; in a name it erases the line.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

printf '4\r\n' >"$E2E_PLAY/QDNUM.DAT"
e2e_start 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_send x
e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
_e2e_tmux send-keys -t e2e -H 1b 1b
e2e_wait_exit 0
e2e_expect_restored
# The exit sequence stores the run counter.
e2e_expect_eq "run counter file" "$(printf '4\r\n4\r\n' | od -An -c)" \
    "$(od -An -c "$E2E_PLAY/QDNUM.DAT")"

e2e_start 40 25
e2e_to_player_count
_e2e_tmux send-keys -t e2e -H 1b 1b
e2e_wait_exit 0

e2e_start 40 25
e2e_to_player_count
e2e_type 2
e2e_wait_text 11 7 "PLAYER 1"
e2e_type "Ann"
e2e_wait_text 11 18 "Ann"
# Esc Esc Enter: the name is erased and taken empty.
_e2e_tmux send-keys -t e2e -H 1b 1b 0d
e2e_type "Cy"
e2e_send Enter
e2e_wait_text 14 2 "CY         YOU PRESS  L  TO ANSWER!"
e2e_expect_eq "player 1's row" "           YOU PRESS  A  TO ANSWER!" "$(e2e_row 10 | cut -c2-36)"
exit 0
