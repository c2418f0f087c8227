#!/usr/bin/env bash
# Checks every include from one folder of the sources into another against the table of allowed
# includes; prints one line for each include the table does not allow, and fails if there is any.
# Usage: folder_includes.sh SOURCE_FOLDER TABLE
set -euo pipefail
src=$1
table=$2

declare -A below  # folder -> the folders it may include directly, space-separated
while IFS= read -r line; do
    line=${line%%#*}
    [[ $line =~ ^[[:space:]]*$ ]] && continue
    if [[ ! $line =~ ^[[:space:]]*([^:[:space:]]+):(.*)$ ]]; then
        echo "$table: not a table line: $line"
        exit 1
    fi
    below[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
done <"$table"

for folder in "${!below[@]}"; do
    for to in ${below[$folder]}; do
        [[ -v below[$to] ]] || { echo "$table: $folder names $to, which has no line"; exit 1; }
    done
done

# The table's folder of a path under the sources: its longest folder prefix, or the file itself
# for a file at the top (main.cpp). Empty when the table knows neither.
folder_of() {
    local path=$1 best="" folder
    for folder in "${!below[@]}"; do
        if [[ $path == "$folder" || $path == "$folder"/* ]] && ((${#folder} > ${#best})); then
            best=$folder
        fi
    done
    echo "$best"
}

# True when `from` reaches `to` by the table's arrows.
declare -A reached
reaches() {
    local from=$1 to=$2 next
    local key="$from>$to"
    [[ -v reached[$key] ]] && return "${reached[$key]}"
    reached[$key]=1
    for next in ${below[$from]}; do
        if [[ $next == "$to" ]] || reaches "$next" "$to"; then
            reached[$key]=0
            return 0
        fi
    done
    return 1
}

failures=0
while IFS= read -r file; do
    rel=${file#"$src"/}
    from=$(folder_of "$rel")
    if [[ -z $from ]]; then
        echo "src/$rel: its folder has no line in the include table"
        failures=$((failures + 1))
        continue
    fi
    while IFS=: read -r number text; do
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        included=${BASH_REMATCH[1]}
        [[ $included == */* ]] || continue  # beside the file
        to=$(folder_of "$included")
        if [[ -z $to ]]; then
            echo "src/$rel:$number: includes \"$included\", whose folder has no line in the include table"
            failures=$((failures + 1))
        elif [[ $to != "$from" ]] && ! reaches "$from" "$to"; then
            echo "src/$rel:$number: includes \"$included\", but the include table has no arrow $from -> $to"
            failures=$((failures + 1))
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sort)

((failures == 0))
