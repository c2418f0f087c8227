#!/usr/bin/env bash
# Resizing in the middle of a one-player drill: the countdown keeps running through a larger
# pane; behind the notice of a pane too small the game is paused (the countdown stands still,
# letters typed there are dropped); the whole drill screen comes back as it was, and the answer
# typed afterwards is judged as typed.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

points() { local row; row=$(e2e_row 7); e2e_trim "${row:1:4}"; }
# Every row of the game area but the points row, which the countdown rewrites.
still_rows() { for r in $(seq 1 25); do [ "$r" = 7 ] || e2e_row "$r"; done; }

e2e_start 40 25
e2e_to_player_count
e2e_send 1
e2e_wait_text 12 15 "BIBLE READY ?"
e2e_send x
e2e_wait_text 16 8 "PLEASE ENTER THE FIRST WORD"
e2e_wait_text 7 2 " 99 "
before=$(still_rows)
row=$(e2e_row 6)
ref=$(e2e_trim "${row:11:20}")
word=$(e2e_word_for "$ref")
[ -n "$word" ] || e2e_fail "no verse [$ref] in Quarn.Dat"

e2e_resize 70 32
e2e_wait_text 7 2 " 97 "
e2e_expect_eq "drill screen in a larger pane" "$before" "$(still_rows)"

# Shrunk just after a tick, for 5 seconds: the countdown falls by one at most (the tick that
# may come due between the screen's return and the reading).
shown=$(points)
while [ "$(points)" = "$shown" ]; do sleep 0.01; done
small_at=$(points)
e2e_resize 30 20
e2e_wait_pane "^ *Terminal too small"
e2e_type "zz"
sleep 5
e2e_resize 40 25
e2e_wait_text 16 8 "PLEASE ENTER THE FIRST WORD"
now=$(points)
[ "$now" -ge $((small_at - 1)) ] ||
    e2e_fail "the countdown fell from $small_at to $now behind the notice"
e2e_expect_eq "drill screen after growing back" "$before" "$(still_rows)"

# The word alone is the answer: the letters typed at the notice went nowhere.
e2e_type "$word"
e2e_send Enter
e2e_wait_text 16 18 "CORRECT"
row=$(e2e_row 18)
scored=$(e2e_trim "${row:20:5}")
# The number last shown is what scores; however slowly the keys came, it never rose.
shown=$(points)
[ "$scored" -le "$now" ] && [ "$scored" = "$shown" ] ||
    e2e_fail "scored $scored after the countdown showed $now, and $shown at the answer"
e2e_send q
e2e_wait_exit 0
e2e_expect_restored
