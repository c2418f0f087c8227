#!/usr/bin/env bash
# The bank builder on small Bible modules this test makes with osis2mod (Debian's
# libsword-utils), in a SWORD library folder of its own:
#   titles    a psalm title marked up in the verse itself is no part of the verse's words
#   locked    an enciphered module without its key: said once, and no bank
#   testament a module of the New Testament only: the refusals begin with what they come to
#   synodal   a module numbered as the Synodal is asked the list's verses by SWORD's mapping
# Exits 77 (skipped), saying why, where the builder is not built or osis2mod is missing.
#   tests/bank/small_modules.sh WHAT QUARN-BANK
set -euo pipefail
what=$1 bank=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }
[ -n "$bank" ] || skip "quarn-bank is not built: the SWORD library (libsword-dev) was not found"
command -v osis2mod >/dev/null || skip "osis2mod is missing (Debian package libsword-utils)"
export SWORD_PATH=$work/library HOME=$work
mkdir -p "$SWORD_PATH/mods.d"

# module NAME VERSES [OSIS2MOD-OPTION...]: a module of VERSES, lines of "Book.C.V text", with
# books in their canonical order. $conf_extra adds lines to its .conf.
conf_extra=""
module() {
    local name=$1 verses=$2
    shift 2
    local lower=${name,,} book="" chapter="" osis=$work/$name.xml
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n'
        printf '<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace">\n'
        printf '<osisText osisIDWork="%s" osisRefWork="Bible" xml:lang="en">\n' "$name"
        printf '<header><work osisWork="%s"><title>%s</title></work></header>\n' "$name" "$name"
        while read -r ref text; do
            local b=${ref%%.*} c=${ref#*.}
            c=${c%%.*}
            if [ "$b" != "$book" ]; then
                [ -z "$book" ] || printf '</chapter></div>\n'
                printf '<div type="book" osisID="%s"><chapter osisID="%s.%s">\n' "$b" "$b" "$c"
                book=$b chapter=$c
            elif [ "$c" != "$chapter" ]; then
                printf '</chapter><chapter osisID="%s.%s">\n' "$b" "$c"
                chapter=$c
            fi
            printf '<verse osisID="%s">%s</verse>\n' "$ref" "$text"
        done <<<"$verses"
        printf '</chapter></div>\n</osisText>\n</osis>\n'
    } >"$osis"
    mkdir -p "$SWORD_PATH/modules/texts/ztext/$lower"
    osis2mod "$SWORD_PATH/modules/texts/ztext/$lower" "$osis" -z "$@" >"$work/osis2mod.log" 2>&1 ||
        fail "osis2mod: $(cat "$work/osis2mod.log")"
    cat >"$SWORD_PATH/mods.d/$lower.conf" <<END
[$name]
DataPath=./modules/texts/ztext/$lower/
ModDrv=zText
SourceType=OSIS
Encoding=UTF-8
CompressType=ZIP
BlockType=BOOK
Lang=en
Description=$name Test Bible
GlobalOptionFilter=OSISHeadings
$conf_extra
END
}

# The bank's records "id,reference,word" for a list of English references, one a line.
bank_of() {
    local module=$1 refs=$2 i=0
    while read -r ref; do
        i=$((i + 1))
        printf '%s,"%s","X"\r\n' "$i" "$ref"
    done <<<"$refs" >"$work/refs.dat"
    "$bank" --references "$work/refs.dat" "$module" "$work/out.dat" 2>"$work/err"
}

case $what in
titles)
    module Titled '
Ps.23.1 <title type="psalm" canonical="true">A Psalm of David.</title>The Lord is my shepherd.
Ps.24.1 <title type="psalm" canonical="true" />The earth is the Lord’s.
John.3.16 For God so loved the world.'
    bank_of Titled $'Psalm 23:1\nPsalm 24:1\nJohn 3:16' || fail "no bank: $(cat "$work/err")"
    diff - <(grep -v '^0,' "$work/out.dat" | tr -d '\r') <<'END' || fail "the words (above)"
1,"Psalm 23:1","THE"
2,"Psalm 24:1","THE"
3,"John 3:16","FOR"
END
    ;;
locked)
    conf_extra="CipherKey="
    module Locked 'John.3.16 For God so loved the world.' -c abcdefghijklmnop
    status=0
    bank_of Locked 'John 3:16' || status=$?
    [ "$status" = 1 ] || fail "status $status for a locked module"
    diff - "$work/err" <<'END' || fail "the message (above)"
quarn-bank: no bank made from Locked: the module is locked and needs its key (the CipherKey= line of its .conf file, given by whoever supplies the module)
END
    # With its key it is a module like any other.
    sed -i 's/^CipherKey=$/CipherKey=abcdefghijklmnop/' "$SWORD_PATH/mods.d/locked.conf"
    bank_of Locked 'John 3:16' || fail "no bank with the key: $(cat "$work/err")"
    grep -qF '1,"John 3:16","FOR"' "$work/out.dat" || fail "with the key: $(cat "$work/out.dat")"
    ;;
testament)
    module Testament $'John.3.16 For God so loved the world.\nRom.8.28 And we know.'
    status=0
    bank_of Testament $'Genesis 1:1\nPsalm 23:1\nIsaiah 40:31\nJohn 3:16\nRomans 8:28' || status=$?
    [ "$status" = 1 ] || fail "status $status for a module of one testament"
    diff - "$work/err" <<'END' || fail "the message (above)"
quarn-bank: no bank made from Testament, as 3 verses cannot be asked from it:
  the module lacks 3 of the 5 verses: the Old Testament
  Genesis 1:1: the module has no text for this verse
  Psalm 23:1: the module has no text for this verse
  Isaiah 40:31: the module has no text for this verse
END
    ;;
synodal)
    # The Synodal numbers the psalms' titles as verses: the King James Psalm 19:14 is its 18:15.
    conf_extra="Versification=Synodal"
    module Synodal $'Ps.18.15 Let the words of my mouth be acceptable.\nPs.22.1 The Lord is my shepherd.\nJohn.3.16 For God so loved the world.' -v Synodal
    bank_of Synodal $'Psalm 19:14\nPsalm 23:1\nJohn 3:16' || fail "no bank: $(cat "$work/err")"
    diff - <(grep -v '^0,' "$work/out.dat" | tr -d '\r') <<'END' || fail "the bank (above)"
1,"Psalm 18:15","LET"
2,"Psalm 22:1","THE"
3,"John 3:16","FOR"
END
    ;;
*) fail "unknown check $what" ;;
esac
echo "ok: $what"
