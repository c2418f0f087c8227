#!/usr/bin/env bash
# --translation with installed Bible modules, made banks by quarn-bank beside the program:
# --translation list names the supplied banks and the three Debian modules; an unknown name
# exits 2 and lists what is known; --translation engWEB2015eb makes the World English Bible's
# bank the folder's, and a first drill answered with its word is CORRECT in tmux.
# Skipped, with the reason, where the builder is not built or the modules are not installed.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

bank=$(dirname "$E2E_BIN")/quarn-bank
[ -x "$bank" ] || { echo "SKIPPED: quarn-bank is not built (no SWORD library)"; exit 77; }
for m in engKJV2006eb engWEB2015eb spaRV1909eb; do
    "$bank" --list | cut -f1 | grep -qx "$m" ||
        { echo "SKIPPED: the Bible module $m is not installed"; exit 77; }
done

# Runs --translation NAME from the play folder as a script would; prints the status and what
# the program wrote, standard output first.
translate() {
    local out status=0
    out=$(cd "$E2E_PLAY" && "$E2E_BIN" --translation "$1" </dev/null 2>"$E2E_DIR/err") || status=$?
    printf '%s %s%s' "$status" "$out" "$(cat "$E2E_DIR/err")"
}

listed=$(translate list)
[ "${listed%% *}" = 0 ] || e2e_fail "--translation list: $listed"
# Each module as its description reads in the installed version (Debian 13's words differ).
described() { "$bank" --list | awk -F'\t' -v m="$1" '$1 == m { print $3 }'; }
for line in "engKJV2006eb  en  $(described engKJV2006eb)" \
    "engWEB2015eb  en  $(described engWEB2015eb)" \
    "spaRV1909eb   es  $(described spaRV1909eb)" "rv1909        es  Reina-Valera 1909"; do
    grep -qxF "$line" <<<"${listed#0 }" || e2e_fail "--translation list lacks [$line]: $listed"
done

before=$(od -An -c "$E2E_PLAY/Quarn.Dat")
unknown=$(translate engNoSuch)
case $unknown in
"2 quarn-drill: unknown translation 'engNoSuch'; the known ones are kjv "*"rv1909 (Reina-Valera 1909); the installed Bible modules engKJV2006eb, engWEB2015eb and spaRV1909eb") ;;
*) e2e_fail "an unknown name: $unknown" ;;
esac
e2e_expect_eq "Quarn.Dat after an unknown name" "$before" "$(od -An -c "$E2E_PLAY/Quarn.Dat")"

# With the counter at 1 the first drill asks Genesis 2:18: YAHWEH in the World English Bible.
printf '1\r\n' >"$E2E_PLAY/QDNUM.DAT"
e2e_expect_eq "--translation engWEB2015eb" \
    "0 Quarn.Dat in $E2E_PLAY is now the World English Bible with Deuterocanon bank" \
    "$(translate engWEB2015eb)"

e2e_start 40 25
e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
e2e_send x
e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
e2e_wait_text 16 5 "used are from the World English"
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
[ -n "$word" ] || e2e_fail "no verse [$ref] in the bank made"
[ "$word" != "$niv" ] || e2e_fail "[$ref] starts with $word in both banks: the drill shows nothing"
e2e_type "$(tr 'A-Z' 'a-z' <<<"$word")"
e2e_send Enter
e2e_wait_text 16 18 "CORRECT"
e2e_wait_text 21 10 "press  C  for next drill"
e2e_send q
e2e_wait_exit 0
e2e_expect_restored

# A bank the builder can make again is no player's own: it is replaced without a backup. One
# edited by hand is kept.
e2e_expect_eq "--translation kjv after a module's bank" \
    "0 Quarn.Dat in $E2E_PLAY is now the King James Version bank" "$(translate kjv)"
translate spaRV1909eb >/dev/null
printf '1,"Juan 3:16","PORQUE"\r\n' >>"$E2E_PLAY/Quarn.Dat"
e2e_expect_eq "--translation niv after an edited module's bank" \
    "0 Quarn.Dat in $E2E_PLAY is now the New International Version bank; the old one is kept as Quarn.Dat.bak" \
    "$(translate niv)"
# Leaving a module's bank says nothing of that bank (the Reina-Valera's notes on its long words).
translate spaRV1909eb >/dev/null
e2e_expect_eq "--translation niv after a module's bank" \
    "0 Quarn.Dat in $E2E_PLAY is now the New International Version bank" "$(translate niv)"
exit 0
