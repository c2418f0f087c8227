#!/usr/bin/env bash
# Kills a process that keeps rewriting the high-score list, at many random moments, and checks
# that the file always holds one whole list: the old one or the new one, never a mix or a part.
set -euo pipefail
helper=$1
rounds=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/a" "$work/b" "$work/t"
"$helper" "$work/a" write a
"$helper" "$work/b" write b
cp "$work/a/Top.Dat" "$work/t/Top.Dat"

seen_a=0 seen_b=0
for ((i = 1; i <= rounds; i++)); do
    "$helper" "$work/t" loop &
    pid=$!
    printf -v pause '0.%03d' $((RANDOM % 40))
    sleep "$pause"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    if cmp -s "$work/t/Top.Dat" "$work/a/Top.Dat"; then
        seen_a=$((seen_a + 1))
    elif cmp -s "$work/t/Top.Dat" "$work/b/Top.Dat"; then
        seen_b=$((seen_b + 1))
    else
        echo "round $i: Top.Dat is neither list after the kill:" >&2
        od -c "$work/t/Top.Dat" | head -20 >&2
        exit 1
    fi
done
leftovers=$(find "$work/t" -type f ! -name Top.Dat | wc -l)
echo "rounds: $rounds, old list: $seen_a, new list: $seen_b, other files left: $leftovers"
# Both outcomes must have come up, or the kills did not land during the rewrites.
if [ "$seen_a" -eq 0 ] || [ "$seen_b" -eq 0 ]; then
    echo "the kills never caught both lists" >&2
    exit 1
fi
