#!/usr/bin/env bash
# The supplied verse banks are what tools/make_verse_bank makes of their lists, byte for byte,
# and the tool refuses a list it cannot turn into whole records.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$root/tools/make_verse_bank" "$root/tools/verses.tsv" "$work/Quarn.Dat" 2>/dev/null
cmp "$work/Quarn.Dat" "$root/data/Quarn.Dat" || fail "data/Quarn.Dat is not made from tools/verses.tsv"
"$root/tools/make_verse_bank" "$root/tools/verses-kjv.tsv" "$work/Quarn-KJV.Dat" 2>/dev/null
cmp "$work/Quarn-KJV.Dat" "$root/data/Quarn-KJV.Dat" ||
    fail "data/Quarn-KJV.Dat is not made from tools/verses-kjv.tsv"

# Each list is refused with a message, and leaves no file behind.
tab=$'\t'
bad_lists=(
    "#translation${tab}The \"Best\" Bible${tab}BB"$'\n'"John 3:16${tab}FOR"
    "#translation${tab}No short name"$'\n'"John 3:16${tab}FOR"
    "#translation${tab}A${tab}A"$'\n'"#translation${tab}B${tab}B"
    "John 3:16${tab}For"
)
for list in "${bad_lists[@]}"; do
    printf '%s\n' "$list" >"$work/bad.tsv"
    if "$root/tools/make_verse_bank" "$work/bad.tsv" "$work/bad.dat" 2>"$work/err"; then
        fail "accepted: $list"
    fi
    [ -s "$work/err" ] || fail "no message for: $list"
    [ ! -e "$work/bad.dat" ] || fail "a file was left for: $list"
done
echo "verse banks OK"
