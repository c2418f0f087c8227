#!/usr/bin/env bash
# The include table as the architecture page shows it ("| folder | may include |") and as the
# check reads it (src/folder_includes.txt) say the same: prints each row that differs.
# Usage: folder_includes_page.sh PAGE TABLE
set -euo pipefail
page=$1
table=$2

# "folder: a b" lines, sorted, from the table: comments and blank lines dropped, the folders
# below each one sorted.
from_table() {
    sed 's/#.*//' "$table" | while IFS=: read -r folder below; do
        folder=$(echo "$folder" | xargs)
        [ -n "$folder" ] || continue
        echo "$folder: $(echo $below | tr ' ' '\n' | sort | xargs)"
    done | sort
}

# The same from the page's table: a cell may name several folders ("a, b"); "nothing of ours"
# is none.
from_page() {
    awk '/^\| folder \| may include \|/ {on = 1; next} on && /^\|/ {print; next} on {exit}' \
        "$page" | grep -v '^| ---' | while IFS='|' read -r _ folders below _; do
        below=$(echo "$below" | sed 's/nothing of ours//; s/,/ /g' | tr ' ' '\n' | sort | xargs)
        for folder in $(echo "$folders" | tr ',' ' '); do
            echo "$folder: $below"
        done
    done | sort
}

if ! diff_out=$(diff <(from_table) <(from_page)); then
    echo "the include table of $page differs from $table (< table, > page):"
    echo "$diff_out"
    exit 1
fi
