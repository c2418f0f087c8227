#!/usr/bin/env bash
# The bank builder on Debian's Bible modules (sword-text-kjv, -web, -sparv):
#   kjv       the King James bank is data/Quarn-KJV.Dat byte for byte: its words, and its
#             references in the book names printed Bibles use
#   web       the World English Bible's words, and data/Quarn-WEB.Dat made again byte for byte
#   rv1909    the Reina-Valera 1909's references and words, and data/Quarn-RV1909.Dat's verses likewise
#   refusals  verses a module lacks are listed in one message and no bank is made
#   books     English book names as printed Bibles give them, and the Spanish as the module's
#   psalms    verse 1 of all 150 psalms of the three modules: the word after the title, as
#             tests/bank/psalm_openings.tsv has it
#   about     --help within 79 columns, --version with the licence and the data folder
# Exits 77 (skipped), saying why, where the builder is not built or the module not installed.
#   tests/bank/modules.sh WHAT QUARN-BANK REPOSITORY
set -euo pipefail
what=$1 bank=$2 root=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }
[ -n "$bank" ] || skip "quarn-bank is not built: the SWORD library (libsword-dev) was not found"

# need MODULE PACKAGE: skips unless the module is installed.
need() {
    "$bank" --list | cut -f1 | grep -qx "$1" ||
        skip "the Bible module $1 is not installed (Debian package $2)"
}
# The module's description, as quarn-bank --list gives it.
described() { "$bank" --list | awk -F'\t' -v m="$1" '$1 == m { print $3 }'; }
# The word of the record with reference REF in BANK, as UTF-8.
word_at() { iconv -f CP437 -t UTF-8 "$2" | awk -F'"' -v ref="$1" '$2 == ref { print $4 }'; }
expect_word() {
    local got
    got=$(word_at "$1" "$2")
    [ "$got" = "$3" ] || fail "$1 in $(basename "$2"): want $3, got '$got'"
}
# ids and first words, one record a line, the name record left out.
ids_and_words() { awk -F'"' '$1 != "0," { print $1 $4 }' "$1"; }
# made MODULE SHORT FILE: makes the bank and checks its shape.
made() {
    "$bank" --short "$2" "$1" "$3" || fail "no bank made from $1"
    [ "$(grep -c $'\r$' "$3")" = 330 ] || fail "$3 has not 329 verses and a name record"
    diff <(cut -d, -f1 "$root/data/Quarn.Dat") <(head -n 329 "$3" | cut -d, -f1) >/dev/null ||
        fail "$3 has not the ids of Quarn.Dat in their order"
}

case $what in
kjv)
    need engKJV2006eb sword-text-kjv
    made engKJV2006eb KJV "$work/kjv.dat"
    diff <(ids_and_words "$root/data/Quarn-KJV.Dat") <(ids_and_words "$work/kjv.dat") ||
        fail "the first words differ from data/Quarn-KJV.Dat (lines above)"
    # The name record is the module's description, which each version of the module words its
    # own way ("King James Version" in Debian 12, "King James (Authorized) Version" in 13).
    tail -n 1 "$work/kjv.dat" | cmp -s - <(printf '0,"%s","KJV"\r\n' "$(described engKJV2006eb)") ||
        fail "name record: $(tail -n 1 "$work/kjv.dat")"
    # The verses, then, as the supplied bank holds them, the name record (above) left out.
    diff <(head -n 329 "$root/data/Quarn-KJV.Dat" | cut -d'"' -f2) \
        <(head -n 329 "$work/kjv.dat" | cut -d'"' -f2) ||
        fail "the references differ from data/Quarn-KJV.Dat (lines above)"
    cmp <(head -n 329 "$work/kjv.dat") <(head -n 329 "$root/data/Quarn-KJV.Dat") ||
        fail "the verses are not data/Quarn-KJV.Dat's byte for byte"
    # A psalm title stands before verse 1 in the module; the words are the verse's own.
    expect_word "Psalm 23:1" "$work/kjv.dat" THE
    expect_word "Psalm 8:1" "$work/kjv.dat" O
    expect_word "Song of Solomon 2:4" "$work/kjv.dat" HE
    ;;
web)
    need engWEB2015eb sword-text-web
    made engWEB2015eb web "$work/web.dat"
    expect_word "Psalm 23:1" "$work/web.dat" YAHWEH
    expect_word "Genesis 2:18" "$work/web.dat" YAHWEH
    expect_word "John 3:16" "$work/web.dat" FOR
    cmp "$work/web.dat" "$root/data/Quarn-WEB.Dat" ||
        fail "data/Quarn-WEB.Dat is not what the builder makes of engWEB2015eb"
    ;;
rv1909)
    need spaRV1909eb sword-text-sparv
    made spaRV1909eb rv1909 "$work/rv.dat"
    expect_word "Génesis 1:1" "$work/rv.dat" EN
    expect_word "Juan 3:16" "$work/rv.dat" PORQUE
    # The module leaves psalm titles untagged; a capital the code page lacks is stored small.
    expect_word "Salmos 23:1" "$work/rv.dat" "JEHOVá"
    expect_word "Salmos 51:10" "$work/rv.dat" CREA
    # Every verse as the supplied bank has it; the name record is the module's description, with
    # its dash as the code page has it ("Santa Biblia - Reina Valera 1909" in Debian 13).
    cmp <(head -n 329 "$work/rv.dat") <(head -n 329 "$root/data/Quarn-RV1909.Dat") ||
        fail "data/Quarn-RV1909.Dat's verses are not what the builder makes of spaRV1909eb"
    tail -n 1 "$work/rv.dat" | cmp -s - <(printf '0,"%s","rv1909"\r\n' \
        "$(described spaRV1909eb | sed 's/\xe2\x80\x94/-/g')") ||
        fail "name record: $(tail -n 1 "$work/rv.dat")"
    ;;
refusals)
    need engKJV2006eb sword-text-kjv
    printf '1,"John 3:16","FOR"\r\n2,"Tobit 1:1","X"\r\n3,"3 John 1:15","X"\r\n4,"Psalm 23","X"\r\n' \
        >"$work/list.dat"
    status=0
    "$bank" --references "$work/list.dat" engKJV2006eb "$work/out.dat" 2>"$work/err" || status=$?
    [ "$status" = 1 ] || fail "status $status for a list with verses the module lacks"
    [ ! -e "$work/out.dat" ] || fail "a bank was made all the same"
    diff - "$work/err" <<'END' || fail "the message (above)"
quarn-bank: no bank made from engKJV2006eb, as 3 verses cannot be asked from it:
  Tobit 1:1: the module's versification has no such verse
  3 John 1:15: the module's versification has no such verse
  Psalm 23: not a reference of book, chapter and verse
END
    status=0
    "$bank" --references "$work/list.dat" noSuchBible "$work/out.dat" 2>"$work/err" || status=$?
    [ "$status" = 2 ] && grep -q 'no Bible module named noSuchBible' "$work/err" ||
        fail "an unknown module: status $status, $(cat "$work/err")"
    ;;
books)
    need engKJV2006eb sword-text-kjv
    need spaRV1909eb sword-text-sparv
    # reference in the list | in the King James bank | in the Reina-Valera bank
    table='I Samuel 1:1|1 Samuel 1:1|1 Samuel 1:1
1 Samuel 1:1|1 Samuel 1:1|1 Samuel 1:1
2 Kings 2:11|2 Kings 2:11|2 Reyes 2:11
1 Thessalonians 1:1|1 Thessalonians 1:1|1 Tes 1:1
1 Thessalonians 4:16|1 Thess 4:16|1 Tes 4:16
2 Thessalonians 3:18|2 Thess 3:18|2 Tes 3:18
1 Thess 5:11|1 Thess 5:11|1 Tes 5:11
3 John 1:4|3 John 1:4|3 Juan 1:4
Song of Songs 2:4|Song of Solomon 2:4|Cantares 2:4
Song of Songs 8:14|Song 8:14|Cantares 8:14
Psalm 119:176|Psalm 119:176|Salmos 119:176
Psalms 23:1|Psalms 23:1|Salmos 23:1
Revelation 22:13|Revelation 22:13|Apocalipsis 22:13
Rev 1:1|Rev 1:1|Apocalipsis 1:1
1 Corinthians 16:24|1 Corinthians 16:24|1 Corintios 16:24
Lamentations 3:22|Lamentations 3:22|Lamentaciones 3:22
Philemon 1:6|Philemon 1:6|Filemón 1:6'
    cut -d'|' -f1 <<<"$table" | awk '{ printf "%d,\"%s\",\"X\"\r\n", NR, $0 }' >"$work/books.dat"
    column=1
    for module in engKJV2006eb spaRV1909eb; do
        column=$((column + 1))
        "$bank" --references "$work/books.dat" "$module" "$work/out.dat" 2>"$work/err" ||
            fail "no bank from $module: $(cat "$work/err")"
        diff <(cut -d'|' -f"$column" <<<"$table") \
            <(iconv -f CP437 -t UTF-8 "$work/out.dat" | grep -v '^0,' | cut -d'"' -f2) ||
            fail "the references of $module (lines above)"
    done
    ;;
psalms)
    need engKJV2006eb sword-text-kjv
    need engWEB2015eb sword-text-web
    need spaRV1909eb sword-text-sparv
    for n in $(seq 1 150); do printf '%s,"Psalm %s:1","X"\r\n' "$n" "$n"; done >"$work/psalms.dat"
    column=1
    for module in engKJV2006eb engWEB2015eb spaRV1909eb; do
        column=$((column + 1))
        "$bank" --references "$work/psalms.dat" "$module" "$work/out.dat" 2>"$work/err" ||
            fail "no psalms bank from $module: $(cat "$work/err")"
        diff <(grep -v '^#' "$root/tests/bank/psalm_openings.tsv" | cut -f1,"$column") \
            <(iconv -f CP437 -t UTF-8 "$work/out.dat" | awk -F'"' '$1 != "0," { print $1 "\t" $4 }' |
                sed 's/,\t/\t/') || fail "the psalms' first words of $module (lines above)"
        # The builder passes every title over without a word about it.
        ! grep -q 'no opening in capitals' "$work/err" || fail "$module: $(cat "$work/err")"
    done
    ;;
about)
    # --help within 79 columns; --version with the licence's line and the supplied folder.
    help=$("$bank" --help) || fail "--help: status $?"
    wide=$(awk 'length($0) > 79' <<<"$help")
    [ -z "$wide" ] || fail "--help lines wider than 79 columns: $wide"
    version=$("$bank" -V) || fail "-V: status $?"
    [ "$(head -n 1 <<<"$version")" = "quarn-bank $(sed -n 's/^project(quarn_drill VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ] ||
        fail "--version: $version"
    grep -q '^Copyright 2026 Quendrix Software\. MIT licence' <<<"$version" || fail "no licence: $version"
    grep -q '^The supplied data files are in /' <<<"$version" || fail "no data folder: $version"
    ;;
*) fail "unknown check $what" ;;
esac
echo "ok: $what"
