#!/usr/bin/env bash
# Keys a player may type by chance, in the game: a character outside the code page ends the
# title wait, Alt+X on the instructions page starts the game, Alt+1, the left arrow glyph and
# the heart are dropped at the player-count question, and in a name the heart is no Ctrl+C
# and Alt+X no Esc: the run goes on to its normal end and the run counter is stored.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

printf '5\r\n' >"$E2E_PLAY/QDNUM.DAT"
e2e_start 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_type "€"
e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "

e2e_send M-x
e2e_wait_text 10 8 "HOW MANY PLAYERS, 1 OR 2 ?"
# The keys under test, then 2: had any of them acted (a one-player game, the end), the two
# players' names would not be asked for.
e2e_send M-1
e2e_type "←"
e2e_type "♥"
e2e_type 2
e2e_wait_text 11 7 "PLAYER 1"
e2e_type "Ann"
e2e_wait_text 11 18 "Ann "
# Then e: the name reads Anne only when the heart and Alt+X added nothing and ended nothing.
e2e_type "♥"
e2e_send M-x
e2e_type "e"
e2e_wait_text 11 18 "Anne "
e2e_capture | grep -q "Break" && e2e_fail "the heart broke the name entry"
e2e_send Enter
e2e_type "Bob"
e2e_send Enter
e2e_wait_text 10 2 "ANNE"
e2e_send Space
e2e_wait_text 12 15 "BIBLES READY ?"
e2e_send Space
e2e_wait_text 16 1 "PLAYER 1 PRESS A WHEN YOU FIND THE VERSE"
e2e_type "a"
e2e_wait_text 19 6 "ENTER THE FIRST WORD OF THE VERSE"
e2e_type "x"
e2e_send Enter
e2e_wait_text 21 10 "press  C  for next drill"
e2e_type "q"
e2e_wait_exit 0
e2e_expect_restored
e2e_expect_eq "run counter file" "$(printf '5\r\n6\r\n' | od -An -c)" "$(od -An -c "$E2E_PLAY/QDNUM.DAT")"
exit 0
