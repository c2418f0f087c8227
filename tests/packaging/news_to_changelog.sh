#!/usr/bin/env bash
# The Debian changelog made from NEWS: one entry per release with its items wrapped within 80
# columns and its date with the right day of the week; NEWS files it must refuse.
#
# usage: news_to_changelog.sh REPO
set -euo pipefail
script=$1/packaging/news_to_changelog.cmake
dir=$(mktemp -d "${TMPDIR:-/tmp}/quarn-news.XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# convert VERSION: NEWS in $dir/NEWS to $dir/changelog; cmake's messages in $dir/err, on one
# line (cmake wraps them).
convert() {
    local status=0
    rm -f "$dir/changelog"
    cmake -DNEWS="$dir/NEWS" -DOUTPUT="$dir/changelog" -DPACKAGE=quarn-drill -DVERSION="$1" \
        "-DMAINTAINER=Quendrix Software <packages@quendrix-software.example>" -P "$script" \
        2>&1 | tr -s ' \n' '  ' >"$dir/err" || status=$?
    return "$status"
}

# Two releases: a bullet that wraps, with a semicolon and a continuation line; a plain
# paragraph; a date in January (before March the day of the week counts the year before).
cat >"$dir/NEWS" <<'NEWS'
Bible Quarn Drill: what each release holds
==========================================

1.1.0 (2027-02-28)
------------------

* A second bank of verses; the instructions page names the translation that each bank
  takes its first words from, so players know which Bible to open.
* Short.

1.0.0 (2000-01-03)
------------------

The first
release.
NEWS
convert 1.1.0 || fail "convert: $(cat "$dir/err")"
expected='quarn-drill (1.1.0) unstable; urgency=medium

  * A second bank of verses; the instructions page names the translation that
    each bank takes its first words from, so players know which Bible to open.
  * Short.

 -- Quendrix Software <packages@quendrix-software.example>  Sun, 28 Feb 2027 00:00:00 +0000

quarn-drill (1.0.0) unstable; urgency=medium

  * The first release.

 -- Quendrix Software <packages@quendrix-software.example>  Mon, 03 Jan 2000 00:00:00 +0000'
[ "$(cat "$dir/changelog")" = "$expected" ] ||
    fail "changelog:"$'\n'"$(cat "$dir/changelog")"$'\n'"expected:"$'\n'"$expected"
if command -v dpkg-parsechangelog >/dev/null; then
    [ "$(dpkg-parsechangelog -l "$dir/changelog" -S Version)" = 1.1.0 ] ||
        fail "dpkg-parsechangelog does not read the changelog"
fi

# NEWS that must not make a changelog: VERSION, the NEWS text, and the message that says why.
refusals=(
    "1.2.0|1.1.0 (2027-02-28)\n---\n\n* A.|the newest release is 1.1.0, but the version is 1.2.0"
    "1.0.0|1.0.0 (2026)\n---\n\n* A.|should read 'VERSION (YYYY-MM-DD)'"
    "1.0.0|1.0.0 (2026-13-01)\n---\n\n* A.|holds no valid date"
    "1.0.0|1.0.0 (22-12-2026)\n---\n\n* A.|should read"
    "1.0.0|1.0.0 (2026-12-22)\n---\n\n0.9.0 (2026-12-01)\n---\n\n* A.|release 1.0.0 says nothing"
    "1.0.0|Notes\n=====\n\n* A.|no release heading"
)
for case in "${refusals[@]}"; do
    IFS='|' read -r version news message <<<"$case"
    printf '%b\n' "$news" >"$dir/NEWS"
    if convert "$version"; then fail "accepted: $news"; fi
    grep -qF "$message" "$dir/err" || fail "for [$news] expected [$message], got: $(cat "$dir/err")"
    [ ! -e "$dir/changelog" ] || fail "a changelog was written for: $news"
done
echo "news_to_changelog: passed"
