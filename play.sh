#!/usr/bin/env bash
# Builds the game when needed and starts it in ./play, a folder the game seeds with copies of
# data/ on first use, so that playing never changes the tracked data files. On Debian or
# Ubuntu it first installs what building needs. Arguments go to the game (./play.sh --help).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tools/setup.sh"
quarn_need_packages play.sh "needed to build the game" "${quarn_play_packages[@]}"

build="$here/build/play"
# Quiet when the game is built and up to date; otherwise a line saying what happens, then the
# build's own progress, so that a first build does not look hung.
up_to_date() {
    [ -f "$build/build.ninja" ] && [ -x "$build/src/quarn-drill" ] || return 1
    local plan
    plan=$(cmake --build "$build" --target quarn-drill -- -n 2>/dev/null) || return 1
    [[ $plan == *"no work to do"* ]]
}
if ! up_to_date; then
    if [ -x "$build/src/quarn-drill" ]; then
        echo "play.sh: rebuilding the game in build/play, since its sources changed"
    else
        echo "play.sh: building the game in build/play (the first time takes a minute or so)"
    fi
    quarn_configure "$here" "$build" -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF
    cmake --build "$build" --target quarn-drill
fi
exec "$build/src/quarn-drill" --folder "$here/play" "$@"
