#!/usr/bin/env bash
# A whole one-player game typed at the terminal: each drill's reference is read off the screen,
# its first word looked up in the shipped verse bank and typed (in lower case every other
# drill), and the game ends on the final score with the rating its total earns.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# The first word the verse bank holds for a reference.

e2e_start 40 25
e2e_to_player_count
e2e_send 1
e2e_wait_text 12 15 "BIBLE READY ?"
e2e_send x

total=0
asked=""
for drill in 1 2 3 4 5 6 7 8 9 10; do
    e2e_wait_text 2 17 "DRILL # $drill "
    e2e_wait_text 16 8 "PLEASE ENTER THE FIRST WORD"
    row=$(e2e_row 6)
    ref=$(e2e_trim "${row:11:20}")
    word=$(e2e_word_for "$ref")
    [ -n "$word" ] || e2e_fail "drill $drill: no verse [$ref] in Quarn.Dat"
    case " $asked " in *" [$ref] "*) e2e_fail "drill $drill: [$ref] asked twice" ;; esac
    asked="$asked [$ref]"
    if [ $((drill % 2)) = 1 ]; then e2e_type "${word,,}"; else e2e_type "$word"; fi
    e2e_send Enter
    e2e_wait_text 18 11 "YOU SCORED"
    e2e_wait_text 16 18 "CORRECT"
    row=$(e2e_row 18)
    points=$(e2e_trim "${row:20:5}")
    [ "$points" -ge 1 ] && [ "$points" -le 101 ] || e2e_fail "drill $drill scored [$points]"
    total=$((total + points))
    row=$(e2e_row 7)
    e2e_expect_eq "score after drill $drill" "$total" "$(e2e_trim "${row:34:5}")"
    if [ "$drill" -lt 10 ]; then
        e2e_wait_text 21 10 "press  C  for next drill"
        e2e_send c
    fi
done

e2e_wait_text 20 11 " QUARN DRILL IS OVER "
e2e_expect_eq "no menu after drill 10" "" "$(e2e_trim "$(e2e_row 21)")"
e2e_send x
e2e_wait_text 8 8 "YOUR SCORE IS"
row=$(e2e_row 8)
e2e_expect_eq "final score" "$total" "$(e2e_trim "${row:21:6}")"
e2e_wait_text 8 28 "POINTS !"
if [ "$total" -ge 700 ]; then
    e2e_wait_text 10 16 "EXCELLENT !!"
elif [ "$total" -ge 500 ]; then
    e2e_wait_text 10 19 "GOOD !!"
elif [ "$total" -ge 300 ]; then
    e2e_wait_text 10 17 "AVERAGE !"
else
    e2e_wait_text 10 12 "YOU CAN DO BETTER !"
fi
exit 0
