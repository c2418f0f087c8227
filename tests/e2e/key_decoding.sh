#!/usr/bin/env bash
# Typing as the key probe reads it: Alt with a letter or digit is the PC's extended key, Alt
# with a key that screens read is Esc and that key, other Alt keys, the symbols that share a
# glyph with a control code and characters outside the code page are one extended key no step
# looks for; a lone Esc is Esc, and so is an Esc followed by a key only after the delay. In a
# locale without UTF-8 a byte with the eighth bit set is the accented letter it stands for.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

wait_log() { e2e_wait_value "keys read" "$1" e2e_probe_log; }
# Each key alone: the next is typed once the probe shows the last, so that none can run into the
# next within the Esc delay however slowly the machine runs. CODES holds the code each key
# reads as (a+b where it reads as two); the log so far is kept in $logged.
logged=
expect_keys() {
    local -a codes=($1)
    shift
    local i=0 k
    for k in "$@"; do
        case $k in
            text:*) e2e_type "${k#text:}" ;;
            hex:*) _e2e_tmux send-keys -t e2e -H ${k#hex:} ;;
            *) e2e_send "$k" ;;
        esac
        logged+="${logged:+ }${codes[i]//+/ }"
        wait_log "$logged"
        i=$((i + 1))
    done
}

echo "== UTF-8"
e2e_start 40 25 xterm-256color C.UTF-8
e2e_wait_text 1 1 "KEY PROBE"
expect_keys "e45 e45 e16 e25 e30 e38 e44 e50 e120 e129" \
    M-x M-X M-q M-p M-a M-l M-z M-m M-1 M-0
# Alt+Backspace, Alt+symbol and Esc Esc are Esc and the key; Alt+Up is one unknown key; then
# the glyphs of Ctrl+C, Esc, Enter, Backspace and Tab, the house of code 127, and the euro sign
# then o with stroke, a letter the code page lacks, as its nearest letter.
expect_keys "c27+c8 c27+c45 c27+c27 e255 e255 e255 e255 e255 e255 e255 e255 c111" \
    M-BSpace M-- M-Escape M-Up text:♥ text:← text:♪ text:◘ text:○ text:⌂ text:€ text:ø
# Printable code page characters stay characters: e acute, a box line, the pound sign.
expect_keys "c130 c205 c156" text:é text:═ text:£
# The Esc shows only once the delay has passed, so the x cannot join it.
expect_keys "c27 c120" Escape x
e2e_type "."
e2e_wait_exit 0
e2e_expect_restored

echo "== eighth bit, C locale"
e2e_start 40 25 xterm-256color C
e2e_wait_text 1 1 "KEY PROBE"
logged=
# The C locale's set is ASCII: a byte above it is one unknown key each; a whole UTF-8 a acute,
# which terminals send whatever the locale says, is that letter; Alt+X as Esc and x.
expect_keys "e255 e255 e255 c160 e45" hex:e9 hex:f1 hex:c1 "hex:c3 a1" "hex:1b 78"
e2e_type "."
e2e_wait_exit 0
e2e_expect_restored
exit 0
