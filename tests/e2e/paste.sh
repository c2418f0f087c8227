#!/usr/bin/env bash
# Pastes, as the terminal brackets them: a pasted answer fills the answer and nothing of it
# reaches the next-drill menu (its q would leave the game); a 300-character date fills the 12
# places the list shows, on its row, and the list stands where it always does.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

for id in $(seq 1 329); do printf '%d,"Ref %d","AMEN"\r\n' "$id" "$id"; done >"$E2E_PLAY/Quarn.Dat"
printf '4\r\n' >"$E2E_PLAY/QDNUM.DAT"
printf '"",""',0'\r\n%.0s' $(seq 11) >"$E2E_PLAY/TOP.DAT"

# Pasted as the terminal pastes, bracketed since the game asked for it.
paste_text() {
    _e2e_tmux set-buffer -b e2e -- "$1"
    _e2e_tmux paste-buffer -p -d -b e2e -t e2e
}

e2e_start 40 25
e2e_to_player_count
e2e_send 1
e2e_wait_text 12 15 "BIBLE READY ?"
e2e_send x
for drill in 1 2 3 4 5 6 7 8 9 10; do
    e2e_wait_text 2 17 "DRILL # $drill "
    e2e_wait_text 16 8 "PLEASE ENTER THE FIRST WORD"
    if [ "$drill" -eq 1 ]; then
        # A line end and a q in the paste: neither ends the answer nor reaches the menu.
        paste_text $'amen\rqnq'
        e2e_wait_pane "AMENQNQ"
        e2e_send BSpace BSpace BSpace Enter
    else
        e2e_type amen
        e2e_send Enter
    fi
    e2e_wait_text 16 18 "CORRECT"
    if [ "$drill" -lt 10 ]; then
        e2e_wait_text 21 10 "press  C  for next drill"
        [ "$drill" -eq 2 ] && paste_text "qqqnnn"
        e2e_send c
    fi
done
e2e_wait_text 20 11 " QUARN DRILL IS OVER "
e2e_send x

e2e_wait_text 20 10 "NAME: "
e2e_type "Jo"
e2e_send Enter
e2e_wait_text 21 10 "Date(01-01-93): "
paste_text "$(printf '1234567890%.0s' $(seq 30))"
e2e_wait_text 21 10 "Date(01-01-93): 123456789012"
e2e_expect_eq "the row below the date" "" "$(e2e_trim "$(e2e_row 22)")"
e2e_send Enter
e2e_wait_text 5 16 "HIGH SCORES"
e2e_wait_text 9 5 "JO"
e2e_wait_text 9 20 "123456789012"
# The score stays on the entry's row, so the next entry's 0 stands on the next.
e2e_wait_text 10 33 "0"
e2e_wait_text 22 12 "PLAY AGAIN? Y OR N"
e2e_send n
e2e_wait_exit 0
e2e_expect_restored
grep -q '"Jo","123456789012",' "$E2E_PLAY/TOP.DAT" || e2e_fail "the list holds: $(head -c 200 "$E2E_PLAY/TOP.DAT")"
exit 0
