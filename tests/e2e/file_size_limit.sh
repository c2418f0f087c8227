#!/usr/bin/env bash
# The game under a file-size limit (ulimit -f) with its run-counter file at the limit: Esc on
# the instructions page, and the append at exit fails with the report naming the cause and the
# file, the terminal restored afterwards, the file byte for byte as it was.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# 1 024 bytes of whole records, the limit of `ulimit -f 1`.
{ for _ in $(seq 340); do printf '7\r\n'; done; printf '77\r\n'; } >"$E2E_PLAY/QDNUM.DAT"
cp "$E2E_PLAY/QDNUM.DAT" "$E2E_DIR/QDNUM.before"
listing() { (cd "$E2E_PLAY" && LC_ALL=C ls -A | paste -sd ' '); }
files_before=$(listing)
e2e_expect_eq "size of the run-counter file" 1024 "$(stat -c %s "$E2E_PLAY/QDNUM.DAT")"
e2e_start_shell 40 25 xterm-256color C.UTF-8
e2e_type "ulimit -f 1"
e2e_send Enter
e2e_run
e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
e2e_send x
e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
e2e_send Escape

e2e_wait_pane "Hit any key to return to system"
e2e_wait_pane "^File too large \(appending to QDNUM\.DAT"
e2e_send y
e2e_wait_exit 1
e2e_expect_restored
e2e_expect_eq "standard error" "File too large (appending to QDNUM.DAT in $E2E_PLAY)" "$(e2e_stderr)"
cmp -s "$E2E_DIR/QDNUM.before" "$E2E_PLAY/QDNUM.DAT" ||
    e2e_fail "the run-counter file changed: $(od -c "$E2E_PLAY/QDNUM.DAT" | tail -n 3)"
# Nothing left behind but the lock file.
e2e_expect_eq "files in the folder" ".QDNUM.DAT.lock $files_before" "$(listing)"
exit 0
