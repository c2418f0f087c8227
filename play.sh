#!/usr/bin/env bash
# Builds the game and starts it in ./play, a folder seeded from data/ on first use,
# so that playing never changes the tracked data files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmake -S "$here" -B "$here/build/play" -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF >/dev/null
cmake --build "$here/build/play" --target quarn-drill -j "$(nproc)" >/dev/null
mkdir -p "$here/play"
for f in "$here"/data/*; do
    [ -e "$here/play/$(basename "$f")" ] || cp "$f" "$here/play/"
done
cd "$here/play"
exec "$here/build/play/src/quarn-drill"
