#!/usr/bin/env bash
# Started from a folder without data files, the built program plays in the per-user folder
# under HOME: made and seeded from the copies the build tree keeps beside the program on the
# first run, and kept as the player left it on the next; the starting folder stays empty.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

rm -f "$E2E_PLAY"/*
folder="$E2E_DIR/.local/share/quarn-drill"  # lib.sh starts the program with HOME=$E2E_DIR
for run in 1 2; do
    e2e_start 40 25
    e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
    e2e_send x
    e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
    e2e_send Escape
    e2e_wait_exit 0
    e2e_expect_eq "standard error after run $run" "" "$(e2e_stderr)"
done
for f in Quarn.Dat TOP.DAT; do
    cmp -s "$E2E_REPO/data/$f" "$folder/$f" || e2e_fail "$folder/$f is not a copy of data/$f"
done
# One line for each run, after the supplied counter's 0.
e2e_expect_eq "run counter" "$(printf '0\r\n0\r\n0\r\n' | od -An -c)" "$(od -An -c "$folder/QDNUM.DAT")"
e2e_expect_eq "files in the starting folder" "" "$(ls -A "$E2E_PLAY")"
exit 0
