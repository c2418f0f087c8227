#!/usr/bin/env bash
# A folder given the King James Version bank with --translation, with no terminal, then played
# in tmux: the instructions page names that translation, and the first drill is CORRECT with
# the King James word, which the supplied bank would call wrong. --translation niv then puts
# the page back as it has always been. Neither command touches the run counter or the list.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# Runs --translation NAME from the play folder as a script would; prints the status and what
# the program wrote, standard output first.
translate() {
    local out status=0
    out=$(cd "$E2E_PLAY" && "$E2E_BIN" --translation "$1" </dev/null 2>"$E2E_DIR/err") || status=$?
    printf '%s %s%s' "$status" "$out" "$(cat "$E2E_DIR/err")"
}
bytes() { od -An -c "$1"; }
# Rows 16 and 17 of the instructions page, inside the frame, blanks kept.
page_rows() {
    local a b
    a=$(e2e_row 16)
    b=$(e2e_row 17)
    printf '[%s][%s]' "${a:4:35}" "${b:4:35}"
}
rows_of() { printf '[%-35s][%-35s]' "$1" "$2"; }

# With the counter at 1 the first drill asks Genesis 2:18: THE in one translation, AND in the other.
printf '1\r\n' >"$E2E_PLAY/QDNUM.DAT"
counter=$(bytes "$E2E_PLAY/QDNUM.DAT")
top=$(bytes "$E2E_PLAY/TOP.DAT")
e2e_expect_eq "--translation kjv" "0 Quarn.Dat in $E2E_PLAY is now the King James Version bank" \
    "$(translate kjv)"
cmp -s "$E2E_REPO/data/Quarn-KJV.Dat" "$E2E_PLAY/Quarn.Dat" ||
    e2e_fail "Quarn.Dat is not the King James Version bank"
e2e_expect_eq "run counter after --translation kjv" "$counter" "$(bytes "$E2E_PLAY/QDNUM.DAT")"

e2e_start 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_send x
e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
e2e_wait_text 16 5 "used are from the King James"
e2e_expect_eq "rows 16 and 17" "$(rows_of "used are from the King James" "Version Bible.")" \
    "$(page_rows)"
e2e_send x
e2e_wait_text 10 8 "HOW MANY PLAYERS, 1 OR 2 ?"
e2e_send 1
e2e_wait_text 12 15 "BIBLE READY ?"
e2e_send x
e2e_wait_text 16 8 "PLEASE ENTER THE FIRST WORD"
row=$(e2e_row 6)
ref=$(e2e_trim "${row:11:20}")
word=$(e2e_word_for "$ref")
niv=$(awk -F'"' -v ref="$ref" '$2 == ref { print $4; exit }' "$E2E_REPO/data/Quarn.Dat")
[ -n "$word" ] && [ -n "$niv" ] || e2e_fail "no verse [$ref] in both banks"
[ "$word" != "$niv" ] || e2e_fail "[$ref] starts with $word in both banks: the drill shows nothing"
e2e_type "$word"
e2e_send Enter
e2e_wait_text 16 18 "CORRECT"
e2e_wait_text 21 10 "press  C  for next drill"
e2e_send q
e2e_wait_exit 0
e2e_expect_restored

counter=$(bytes "$E2E_PLAY/QDNUM.DAT")
e2e_expect_eq "--translation niv" \
    "0 Quarn.Dat in $E2E_PLAY is now the New International Version bank" "$(translate niv)"
cmp -s "$E2E_REPO/data/Quarn.Dat" "$E2E_PLAY/Quarn.Dat" ||
    e2e_fail "Quarn.Dat is not the supplied bank"
e2e_expect_eq "run counter after --translation niv" "$counter" "$(bytes "$E2E_PLAY/QDNUM.DAT")"
e2e_expect_eq "no backup of a supplied bank" "" "$(cd "$E2E_PLAY" && ls -d Quarn.Dat.bak* 2>/dev/null)"

e2e_start 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_send x
e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
e2e_wait_text 16 5 "used are from the New International"
e2e_expect_eq "rows 16 and 17" \
    "$(rows_of "used are from the New International" "Version Bible.")" "$(page_rows)"
e2e_send Escape
e2e_wait_exit 0
e2e_expect_eq "high-score list" "$top" "$(bytes "$E2E_PLAY/TOP.DAT")"
exit 0
