#!/usr/bin/env bash
# The program's ways out while the title screen is up: terminating signals end it with the
# usual 128 + signal status and the terminal restored; the terminal going away ends it; Ctrl+Z
# suspends with the terminal restored and fg brings the screen back; without a terminal it says
# so and fails.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# No terminal: one line on standard error, a failing status, nothing on standard output.
"$E2E_BIN" </dev/null >"$E2E_DIR/out" 2>"$E2E_DIR/err"
status=$?
[ "$status" -ne 0 ] || e2e_fail "started without a terminal, the program succeeded"
e2e_expect_eq "lines on stderr without a terminal" 1 "$(wc -l <"$E2E_DIR/err")"
grep -q "terminal" "$E2E_DIR/err" || e2e_fail "unclear message: $(cat "$E2E_DIR/err")"
[ -s "$E2E_DIR/out" ] && e2e_fail "output without a terminal: $(cat "$E2E_DIR/out")"

for case in "TERM 143" "HUP 129" "INT 130"; do
    read -r sig status <<<"$case"
    e2e_start 40 25
    e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
    e2e_signal "$sig"
    e2e_wait_exit "$status"
    e2e_expect_restored
    e2e_expect_eq "stderr after SIG$sig" "" "$(e2e_stderr)"
done

# The terminal going away (its tmux server killed) ends the program rather than leaving it
# waiting on a dead terminal.
e2e_start 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
pid=$(e2e_pid)
e2e_stop
t=200
while [ -d "/proc/$pid" ] && [ $t -gt 0 ]; do sleep 0.05; t=$((t - 1)); done
[ -d "/proc/$pid" ] && { kill -KILL "$pid"; e2e_fail "the program outlived its terminal"; }

# Ctrl+Z: the shell's screen and modes while stopped, the title again after fg.
e2e_start 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_send C-z
e2e_wait_pane "Stopped"
e2e_expect_eq "alternate screen while stopped" 0 "$(e2e_pane_flag alternate_on)"
e2e_expect_eq "cursor while stopped" 1 "$(e2e_pane_flag cursor_flag)"
e2e_capture | grep -q "^$E2E_MARKER\$" || e2e_fail "the shell's screen is not back while stopped"
e2e_type "fg"
e2e_send Enter
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
e2e_signal TERM
e2e_wait_exit 143
e2e_expect_restored
exit 0
