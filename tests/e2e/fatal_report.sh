#!/usr/bin/env bash
# A missing verse bank in a real terminal: the report on the game's screen, a key to leave,
# then the terminal restored, the same line on standard error, status 1, and the run-counter
# file untouched.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

rm "$E2E_PLAY/Quarn.Dat"
e2e_start 40 25 xterm-256color C.UTF-8
e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
e2e_send x
e2e_wait_text 24 1 "Hit any key to return to system"
e2e_wait_text 22 1 "File not found (reading Quarn.Dat)"
e2e_send y
e2e_wait_exit 1
e2e_expect_restored
e2e_expect_eq "standard error" "File not found (reading Quarn.Dat)" "$(e2e_stderr)"
e2e_expect_eq "run counter file" "$(printf '0\r\n' | od -An -c)" "$(od -An -c "$E2E_PLAY/QDNUM.DAT")"
exit 0
