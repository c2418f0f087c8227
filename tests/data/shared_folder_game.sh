#!/usr/bin/env bash
# The game itself run by two Unix users who share a group folder (2775): the first seeds it with
# files the whole group can write, the second then changes its bank, and a link the second
# plants to a private file of the first is refused without touching that file. Needs root to
# make the two users and their group, which it removes again; skipped (77) otherwise.
set -euo pipefail
game=$1
[ "$(id -u)" = 0 ] || { echo "SKIP: making test users needs root"; exit 77; }
command -v useradd >/dev/null && command -v setpriv >/dev/null ||
    { echo "SKIP: useradd or setpriv missing"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

stem=qs$$
a=${stem}a b=${stem}b group=${stem}g
work=$(mktemp -d)
# The account files are locked while another test changes them: tried again a while.
retry() {
    local i
    for i in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}
cleanup() {
    local u
    for u in "$a" "$b"; do
        if id "$u" >/dev/null 2>&1; then retry userdel "$u" || true; fi
        if getent group "$u" >/dev/null; then retry groupdel "$u" || true; fi
    done
    if getent group "$group" >/dev/null; then retry groupdel "$group" || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
retry groupadd "$group" || { echo "SKIP: groupadd failed"; exit 77; }
for u in "$a" "$b"; do
    retry useradd -M -U -s /usr/sbin/nologin -G "$group" "$u" || fail "useradd $u"
done

# The program and its supplied files at their installed places, where both users reach them
# (the build tree may sit in a folder only root may enter).
chmod 755 "$work"
mkdir -p "$work/bin" "$work/share/quarn-drill"
cp "$game" "$work/bin/quarn-drill"
cp -R "$(dirname "$game")/../share/quarn-drill/"* "$work/share/quarn-drill/"
chmod -R a+rX "$work/bin" "$work/share"
home=$work/home-a shared=$work/shared
mkdir -m 700 "$home"
echo "dear diary" >"$home/diary.txt"
chmod 640 "$home/diary.txt"
chown -R "$a:$a" "$home"
mkdir "$shared"
chgrp "$group" "$shared"
chmod 2775 "$shared"

# as USER ARGS...: the game run by USER, umask 002, from the shared folder.
as() {
    local who=$1
    shift
    (cd "$shared" && setpriv --reuid="$who" --regid="$who" --init-groups \
        sh -c 'umask 002; exec "$@"' sh "$@")
}

out=$(as "$a" "$work/bin/quarn-drill" --folder "$shared" --translation niv) ||
    fail "first player: $out"
for f in Quarn.Dat QDNUM.DAT TOP.DAT; do
    [ "$(stat -c '%a %G' "$shared/$f")" = "664 $group" ] ||
        fail "$f seeded as $(stat -c '%a %G' "$shared/$f")"
done
out=$(as "$b" "$work/bin/quarn-drill" --folder "$shared" --translation kjv) ||
    fail "second player: $out"
[ "$out" = "Quarn.Dat in $shared is now the King James Version bank" ] || fail "said: $out"
cmp -s "$shared/Quarn.Dat" "$work/share/quarn-drill/Quarn-KJV.Dat" || fail "no King James bank"

as "$b" ln -sf "$home/diary.txt" "$shared/Quarn.Dat"
set +e
err=$(as "$a" "$work/bin/quarn-drill" --folder "$shared" --translation niv 2>&1 >/dev/null)
status=$?
set -e
[ "$status" = 1 ] || fail "a planted link gave status $status: $err"
[ "$err" = "quarn-drill: Path/File access error (writing Quarn.Dat in $shared)" ] ||
    fail "a planted link said: $err"
[ "$(cat "$home/diary.txt")" = "dear diary" ] || fail "the diary was written"
[ "$(stat -c %a "$home/diary.txt")" = 640 ] || fail "the diary's mode changed"
[ "$(ls -A "$home")" = diary.txt ] || fail "files appeared in the home: $(ls -A "$home")"
[ -z "$(ls "$shared" | grep -i bak || true)" ] || fail "a backup was made: $(ls "$shared")"
echo "ok"
