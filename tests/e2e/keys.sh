#!/usr/bin/env bash
# Keys as the program reads them, through the key probe: PC codes for the editing and function
# keys (from terminfo or from the usual sequences where the TERM entry lacks them), one code
# for each form of Backspace and Enter, a lone Esc, Ctrl+C as a key, keys typed while the
# program is busy kept in order, and a resize that is no key.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

wait_log() { e2e_wait_value "keys read" "$1" e2e_probe_log; }

# tmux key name, then the code the probe must show.
keys=(
    "F1 e59" "F2 e60" "F10 e68" "F11 e133" "F12 e134"
    "Up e72" "Down e80" "Left e75" "Right e77" "Home e71" "End e79"
    "PPage e73" "NPage e81" "IC e82" "DC e83"
    "C-Left e115" "C-Right e116" "C-End e117"
    "BSpace c8" "C-h c8" "C-j c13" "Enter c13" "KPEnter c13"
    "C-c c3" "Tab c9" "a c97" "A c65"
)
for term in xterm-256color screen-256color; do
    echo "== TERM=$term"
    e2e_start 40 25 "$term"
    e2e_wait_text 1 1 "KEY PROBE"
    names=() expected=
    for k in "${keys[@]}"; do
        names+=("${k% *}")
        expected+="${k#* } "
    done
    e2e_send "${names[@]}"
    e2e_type "é"
    expected+="c130"
    wait_log "$expected"

    # A lone Esc is a key of its own, not the start of a sequence that never comes.
    e2e_send Escape
    expected+=" c27"
    wait_log "$expected"

    # Typed while the probe is busy: all kept, in order.
    e2e_type "z"
    expected+=" c122"
    wait_log "$expected"
    e2e_type "abc"
    e2e_send Up
    e2e_type "d"
    e2e_wait_text 13 1 "AWAKE"
    expected+=" c97 c98 c99 e72 c100"
    wait_log "$expected"

    # A resize redraws and is never read as a key.
    e2e_resize 60 30
    e2e_wait_text 1 1 "KEY PROBE"
    e2e_resize 40 25
    e2e_wait_text 1 1 "KEY PROBE"
    e2e_type "x"
    expected+=" c120"
    wait_log "$expected"

    e2e_type "."
    e2e_wait_exit 0
    e2e_expect_restored
done
exit 0
