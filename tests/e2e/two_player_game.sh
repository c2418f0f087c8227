#!/usr/bin/env bash
# A whole two-player game typed at the real terminal: both players claim drills, read the verse
# reference off the screen and answer from the supplied verse bank, one answer each is wrong,
# and the winner reaches the high-score list by the display form of the name.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_start 60 30

trim() { local t=$1; t=${t%"${t##*[! ]}"}; printf '%s' "$t"; }

e2e_to_player_count
e2e_type 2

e2e_wait_text 11 7 "PLAYER 1"
e2e_type "abcdefghijkl"
e2e_send Enter
e2e_type "Bob"
e2e_send Enter
e2e_wait_text 10 2 "ABCDEFGHIJ YOU PRESS  A  TO ANSWER!"
e2e_wait_text 14 2 "BOB"
e2e_send Space
e2e_wait_text 12 15 "BIBLES READY ?"
e2e_send F1

# Who claims each drill (1 or 2) and whether the answer is right (r) or wrong (w).
plan=(1r 2r 1w 2w 1r 2r 1r 2r 1r 1r)
for drill in 1 2 3 4 5 6 7 8 9 10; do
    e2e_wait_text 2 18 "$(printf ' %d ' "$drill")"
    e2e_wait_text 16 1 "PLAYER 1 PRESS A WHEN YOU FIND THE VERSE"
    row=$(e2e_row 6)
    reference=$(trim "${row:5:19}")
    word=$(e2e_word_for "$reference")
    [ -n "$word" ] || e2e_fail "drill $drill: no verse [$reference] in the bank"
    step=${plan[drill - 1]}
    player=${step:0:1}
    if [ "$player" = 1 ]; then e2e_type a; name=ABCDEFGHIJ; else e2e_type L; name=BOB; fi
    e2e_wait_text 19 6 "ENTER THE FIRST WORD OF THE VERSE"
    e2e_wait_text 17 18 "$name"
    if [ "${step:1:1}" = r ]; then
        e2e_type "$(tr 'A-Z' 'a-z' <<<"$word")"
        e2e_send Enter
        e2e_wait_text 16 18 "CORRECT"
        e2e_wait_text 18 11 "YOU SCORED"
    else
        # The other player's buzzer key after the claim is only the start of a wrong answer.
        if [ "$player" = 1 ]; then e2e_type "lx"; else e2e_type "ax"; fi
        e2e_send Enter
        e2e_wait_text 16 12 "CORRECT ANSWER IS"
        e2e_wait_text 16 30 "$word"
        e2e_wait_text 18 13 "YOU LOOSE 50 POINTS"
    fi
    if [ "$drill" -lt 10 ]; then
        e2e_wait_text 21 10 "press  C  for next drill"
        e2e_type c
    fi
done

e2e_wait_text 20 13 " QUARN DRILL IS OVER "
e2e_wait_text 21 1 "$(printf '%39s' '')"
e2e_send x
e2e_wait_text 7 16 "FINAL SCORE"
e2e_wait_text 9 14 "ABCDEFGHIJ"
e2e_wait_text 11 14 "BOB"
row=$(e2e_row 9)
winner=$(trim "${row:23:6}")
row=$(e2e_row 11)
loser=$(trim "${row:23:6}")
[ "${winner# }" -gt "${loser# }" ] || e2e_fail "player 1 should lead: $winner against $loser"

e2e_wait_text 16 10 "CONGRATULATIONS ABCDEFGHIJ"
e2e_wait_text 20 10 "Date(01-01-93): "
e2e_type "22-12-26"
e2e_send Enter
e2e_wait_text 5 16 "HIGH SCORES"
e2e_wait_text 9 5 "ABCDEFGHIJ     22-12-26"
e2e_wait_text 22 12 "PLAY AGAIN? Y OR N"
e2e_type n
e2e_wait_exit 0
e2e_expect_restored

stored=$(head -n 1 "$E2E_PLAY/TOP.DAT" | tr -d '\r')
e2e_expect_eq "the winner's entry" "\"ABCDEFGHIJ\",\"22-12-26\",${winner# }" "$stored"
