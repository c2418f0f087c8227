#!/usr/bin/env bash
# A missing verse bank in a real terminal: the report on the game's screen, naming the playing
# folder, a key to leave, then the terminal restored, the same line on standard error (with
# where the supplied copies are), status 1, and the run-counter file untouched.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

rm "$E2E_PLAY/Quarn.Dat"
e2e_start 40 25 xterm-256color C.UTF-8
e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
e2e_send x
e2e_wait_text 24 1 "Hit any key to return to system"
# The line wraps at 40 columns and ends on row 22, above an empty row.
line="File not found (reading Quarn.Dat in $E2E_PLAY)"
rows=$(( (${#line} + 39) / 40 ))
shown=
for (( r = 23 - rows; r <= 22; r++ )); do shown+=$(e2e_row "$r"); done
e2e_expect_eq "the report's line" "$line" "$(e2e_trim "$shown")"
e2e_send y
e2e_wait_exit 1
e2e_expect_restored
# The program finds the supplied data files beside it, where the build tree keeps a copy.
supplied=$(cd "$(dirname "$E2E_BIN")/.." && pwd)/share/quarn-drill
e2e_expect_eq "standard error" "$line (the supplied data files are in $supplied)" "$(e2e_stderr)"
e2e_expect_eq "run counter file" "$(printf '0\r\n' | od -An -c)" "$(od -An -c "$E2E_PLAY/QDNUM.DAT")"
exit 0
