#!/usr/bin/env bash
# Through the key probe: every way a game can end (normally, a fatal report, an internal
# error) restores the terminal and gives the status and message; the text cursor shows only
# when the screen asks for it, where it asks; a beep rings the bell; control codes show as their
# code page glyphs.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# key, exit status, standard error
cases=(
    ". 0 "
    "# 3 File not found"
    "! 70 quarn-drill: internal error: probe failure"
)
for c in "${cases[@]}"; do
    read -r key status message <<<"$c"
    e2e_start 40 25
    e2e_wait_text 1 1 "KEY PROBE"
    e2e_type "$key"
    e2e_wait_exit "$status"
    e2e_expect_restored
    e2e_expect_eq "stderr after [$key]" "$message" "$(e2e_stderr)"
done

e2e_start 40 25
e2e_wait_text 1 1 "KEY PROBE"
e2e_expect_eq "cursor at the start" 0 "$(e2e_pane_flag cursor_flag)"
e2e_type "u"
e2e_wait_text 2 1 "c117"
e2e_expect_eq "underline cursor shown" 1 "$(e2e_pane_flag cursor_flag)"
# After "c117 " on row 2: column 6 of the game area, counted from 0 by tmux.
e2e_expect_eq "cursor place" "5 1" "$(e2e_pane_flag cursor_x) $(e2e_pane_flag cursor_y)"
e2e_type "k"
e2e_wait_text 2 6 "c107"
e2e_expect_eq "block cursor shown" 1 "$(e2e_pane_flag cursor_flag)"
e2e_type "h"
e2e_wait_text 2 11 "c104"
e2e_expect_eq "cursor hidden again" 0 "$(e2e_pane_flag cursor_flag)"

e2e_expect_eq "bell before any beep" 0 "$(e2e_pane_flag window_bell_flag)"
e2e_type "b"
e2e_wait_text 2 16 "c98"
t=100
until [ "$(e2e_pane_flag window_bell_flag)" = 1 ] || [ $t -eq 0 ]; do sleep 0.05; t=$((t - 1)); done
e2e_expect_eq "bell after a beep" 1 "$(e2e_pane_flag window_bell_flag)"

# Codes 0-31 and 128-159 as the probe lays them out, 32 to a row from row 15.
e2e_type "g"
e2e_wait_text 15 1 " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
e2e_wait_text 18 32 "⌂"
e2e_wait_text 19 1 "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
e2e_type "."
e2e_wait_exit 0

e2e_start 40 25 xterm-256color C
e2e_wait_text 1 1 "KEY PROBE"
e2e_type "g"
e2e_wait_text 15 1 " @@****o#o#MF##*><|!PS_|^v><L-^v"
e2e_wait_text 19 1 "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
e2e_type "."
e2e_wait_exit 0
exit 0
