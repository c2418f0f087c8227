#!/usr/bin/env bash
# The include check on a small tree: what the table allows passes, including what is reached
# through a folder below; an arrow the table lacks and a folder it does not know fail, each with
# a line naming the file, the include and what is missing.
set -euo pipefail
check=$(dirname "$0")/folder_includes.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat >"$tmp/table" <<'TABLE'
base:
data: base  # a note
game: data
main.cpp: game
TABLE
mkdir -p "$tmp/src/base" "$tmp/src/data" "$tmp/src/game"
echo '#include <vector>' >"$tmp/src/base/a.hpp"
printf '#include "base/a.hpp"\n#include "data/b.hpp"\n' >"$tmp/src/data/b.cpp"
printf '#include "local.hpp"\n#include "base/a.hpp"\n' >"$tmp/src/game/c.hpp"
echo '#include "game/c.hpp"' >"$tmp/src/main.cpp"

fail() {
    echo "FAILED: $*"
    exit 1
}

out=$(bash "$check" "$tmp/src" "$tmp/table") || fail "an allowed tree was refused: $out"

echo '#include "game/c.hpp"' >>"$tmp/src/data/b.cpp"
echo '  #  include "verses/d.hpp"' >"$tmp/src/game/d.cpp"
if out=$(bash "$check" "$tmp/src" "$tmp/table"); then fail "a forbidden include passed"; fi
expected='src/data/b.cpp:3: includes "game/c.hpp", but the include table has no arrow data -> game
src/game/d.cpp:1: includes "verses/d.hpp", whose folder has no line in the include table'
[[ $out == "$expected" ]] || fail "got: $out"

echo 'game: data verses' >"$tmp/table"
if out=$(bash "$check" "$tmp/src" "$tmp/table"); then fail "a table naming an unknown folder passed"; fi
[[ $out == *"game names data, which has no line"* || $out == *"game names verses, which has no line"* ]] ||
    fail "got: $out"
echo "ok"
