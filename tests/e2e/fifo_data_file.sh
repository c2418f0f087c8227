#!/usr/bin/env bash
# A FIFO named like the run-counter file: the game reports it instead of blocking in the open,
# and SIGTERM during the report's wait for a key ends it at once, the terminal restored.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

rm "$E2E_PLAY/QDNUM.DAT"
mkfifo "$E2E_PLAY/QDNUM.DAT"
e2e_start 40 25 xterm-256color C.UTF-8
e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
e2e_send x
# The report's line is wider than the screen and wraps.
e2e_wait_pane "^Path/File access error \(reading QDNUM\.DA$" 3
e2e_wait_pane "^T in /"
e2e_wait_pane "Hit any key to return to system"
e2e_signal TERM
e2e_wait_exit 143 2
e2e_expect_restored
[ -p "$E2E_PLAY/QDNUM.DAT" ] || e2e_fail "the FIFO was replaced"
exit 0
