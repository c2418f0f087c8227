#!/usr/bin/env bash
# Ctrl+C at the high-score name prompt, typed at the terminal: the break report, one key, the
# program ends with a failing status, the terminal is restored and no data file is written.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# Every verse starts with AMEN, so each drill can be answered without looking it up.
for id in $(seq 1 329); do printf '%d,"Ref %d","AMEN"\r\n' "$id" "$id"; done >"$E2E_PLAY/Quarn.Dat"
printf '4\r\n' >"$E2E_PLAY/QDNUM.DAT"
printf '"",""',0'\r\n%.0s' $(seq 11) >"$E2E_PLAY/TOP.DAT"
cp "$E2E_PLAY/QDNUM.DAT" "$E2E_DIR/QDNUM.before"
cp "$E2E_PLAY/TOP.DAT" "$E2E_DIR/TOP.before"

e2e_start 40 25
e2e_to_player_count
e2e_send 1
e2e_wait_text 12 15 "BIBLE READY ?"
e2e_send x
for drill in 1 2 3 4 5 6 7 8 9 10; do
    e2e_wait_text 2 17 "DRILL # $drill "
    e2e_wait_text 16 8 "PLEASE ENTER THE FIRST WORD"
    e2e_type amen
    e2e_send Enter
    e2e_wait_text 16 18 "CORRECT"
    if [ "$drill" -lt 10 ]; then
        e2e_wait_text 21 10 "press  C  for next drill"
        e2e_send c
    fi
done
e2e_wait_text 20 11 " QUARN DRILL IS OVER "
e2e_send x

e2e_wait_text 16 15 "CONGRATULATIONS"
e2e_wait_text 20 10 "NAME: "
e2e_expect_eq "cursor shown at the prompt" 1 "$(e2e_pane_flag cursor_flag)"
e2e_type "Jo"
e2e_wait_text 20 10 "NAME: Jo"
# A key typed with the break is thrown away; only one typed after the report ends the program.
e2e_send C-c z
e2e_wait_text 20 10 "NAME: Jo*Break*"
e2e_wait_text 21 1 "Hit any key to return to system"
# Past the half second in which keys are thrown away, a sentinel only the running program
# answers: the notice of a pane too small, then the report again. Had the z ended the
# program, the shell would have the pane.
sleep 1
e2e_resize 30 20
e2e_wait_pane "^ *Terminal too small"
e2e_resize 40 25
e2e_wait_text 21 1 "Hit any key to return to system"
e2e_send x
e2e_wait_exit 130
e2e_expect_restored
e2e_expect_eq "stderr" "*Break*" "$(e2e_stderr)"
cmp -s "$E2E_DIR/QDNUM.before" "$E2E_PLAY/QDNUM.DAT" || e2e_fail "QDNUM.DAT was written"
cmp -s "$E2E_DIR/TOP.before" "$E2E_PLAY/TOP.DAT" || e2e_fail "TOP.DAT was written"
exit 0
