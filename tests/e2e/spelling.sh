#!/usr/bin/env bash
# Salmos 23:1 of the Reina-Valera 1909 bank (JEHOVá) answered at the terminal as a Spanish
# player types it: JEHOVA, jehová and JEHOVÁ (an Á the code page lacks) are each CORRECT, each
# echoed in capitals; a wrong word shows the answer in capitals. Under the C locale, jehová
# from a terminal that sends UTF-8 is right too.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# Every verse of the bank is Salmos 23:1, so whichever the drill draws is the one.
: >"$E2E_PLAY/Quarn.Dat"
for id in $(seq 1 12); do printf '%s,"Salmos 23:1","JEHOV\xa0"\r\n' "$id" >>"$E2E_PLAY/Quarn.Dat"; done
printf '0,"Reina Valera 1909","rv1909"\r\n' >>"$E2E_PLAY/Quarn.Dat"

e2e_start 40 25
e2e_to_player_count
e2e_send 1
e2e_wait_text 12 15 "BIBLE READY ?"
e2e_send x
drill=0
for answer in JEHOVA jehová JEHOVÁ; do
    drill=$((drill + 1))
    e2e_wait_text 2 17 "DRILL # $drill "
    e2e_wait_text 6 12 "Salmos 23:1"
    e2e_type "$answer"
    e2e_wait_text 12 12 "JEHOVA"
    e2e_send Enter
    e2e_wait_text 16 18 "CORRECT"
    e2e_wait_text 21 10 "press  C  for next drill"
    e2e_send c
done
e2e_wait_text 2 17 "DRILL # 4 "
e2e_type "jehovah"
e2e_send Enter
e2e_wait_text 16 16 "INCORRECT"
e2e_wait_text 18 11 "CORRECT ANSWER IS JEHOVA"
e2e_send q
e2e_wait_exit 0
e2e_expect_restored

echo "== the C locale, on a terminal that sends UTF-8"
e2e_start 40 25 xterm-256color C
e2e_to_player_count
e2e_send 1
e2e_wait_text 12 15 "BIBLE READY ?"
e2e_send x
e2e_wait_text 6 12 "Salmos 23:1"
e2e_type "jehová"
e2e_send Enter
e2e_wait_text 16 18 "CORRECT"
e2e_send q
e2e_wait_exit 0
e2e_expect_restored
