# End-to-end harness: runs a built program in a detached tmux session and reads its screen.
# Source it from a test script that CTest starts with the binary and the repo as arguments:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$@"                     # BINARY REPO
#   e2e_start 40 25 xterm-256color C.UTF-8
#   e2e_wait_text 6 12 "QUENDRIX SOFTWARE"
#   e2e_send x
#   e2e_wait_exit 0
#
# Every test gets its own temporary folder and its own tmux server (a private -L socket), so
# tests run in parallel; both go away when the script exits, pass or fail.
#
# Set-up
#   e2e_init BINARY REPO     Makes the temp folder and the play folder ($E2E_PLAY, seeded from
#                            REPO/data/ when it exists) and arms the clean-up.
#   e2e_start COLS ROWS [TERM] [LANG]
#                            Starts a shell in a COLS x ROWS pane (TERM default xterm-256color,
#                            LANG default C.UTF-8), prints a marker line, then runs the binary
#                            in $E2E_PLAY. Exits 77 (skip) when tmux is missing.
#   e2e_start_shell COLS ROWS [TERM] [LANG]   The same without running the binary;
#   e2e_run                  runs it later from that shell (once per start).
#   e2e_stop                 Ends the tmux server early (e2e_start also does it first).
# Keys
#   e2e_send KEY...          tmux send-keys names: x, Enter, Escape, F1, Up, C-c, BSpace, ...
#   e2e_type TEXT            TEXT typed literally.
#   e2e_signal SIG           Sends SIG (TERM, HUP, ...) to the running program.
#   e2e_pid                  The running program's process id.
#   e2e_resize COLS ROWS     Resizes the pane.
#   e2e_to_player_count      From the title, through the instructions page, to the
#                            player-count question.
# The verse bank
#   e2e_word_for REFERENCE   The first word $E2E_PLAY/Quarn.Dat holds for a reference.
#   e2e_trim TEXT            TEXT without its outer blanks.
# Reading the screen (ROW and COL count from 1; e2e_wait_text and e2e_cell count them in the
# game's 40 x 25 area, which the program centres in a larger pane)
#   e2e_capture              The pane's text.   e2e_capture_e   The same with colour escapes.
#   e2e_row ROW              One row of the game area (40 characters, blanks kept).
#   e2e_wait_text ROW COL TEXT [SECONDS]   Waits until TEXT stands at ROW, COL; fails after
#                            SECONDS (default 10, times $E2E_SLOW when set).
#   e2e_wait_pane REGEX [SECONDS]   Waits until the pane text matches the extended REGEX.
#   e2e_wait_gone REGEX [SECONDS]   Waits until it no longer does.
#   e2e_cell ROW COL         The colours of one cell: "fg=F bg=B" plus " bold", " blink",
#                            " underline", " reverse" when set; F and B are 0-255 or "default".
#   e2e_pane_cell ROW COL    The same for a cell of the whole pane, margins included.
#   e2e_pane_flag NAME       A tmux pane format such as cursor_flag, cursor_x, alternate_on.
#   e2e_wait_value WHAT EXPECTED COMMAND...   Waits until COMMAND prints EXPECTED; fails
#                            after 10 seconds (times $E2E_SLOW), naming WHAT.
#   e2e_probe_log            The codes the key probe has shown (rows 2-12), as one line.
# The program's end
#   e2e_wait_exit [STATUS] [SECONDS]   Waits for the program to end; fails unless its exit status
#                            is STATUS (when given). $E2E_STATUS holds it after.
#   e2e_press_until_exit KEY [SECONDS]   Presses KEY every half second until the program ends
#                            (for screens a test passes through without caring which they are).
#   e2e_stderr               What the program wrote on standard error.
#   e2e_expect_restored      Checks the terminal is as before the run: the marker line back
#                            (a cleared screen where TERM has no alternate screen), the normal
#                            screen, the cursor shown, keypad mode off, the same stty modes.
# Checks
#   e2e_expect_eq WHAT EXPECTED ACTUAL    e2e_fail MESSAGE (shows the pane, exits 1)

set -u
# Character-wise string handling for the UTF-8 screen text.
export LC_ALL=C.UTF-8

e2e_init() {
    E2E_BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    E2E_REPO=$2
    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quarn-e2e.XXXXXX")
    E2E_PLAY=$E2E_DIR/play
    E2E_SOCKET=quarn-e2e-$$-$RANDOM
    E2E_STARTED=0
    mkdir -p "$E2E_PLAY"
    if [ -d "$E2E_REPO/data" ]; then
        cp -R "$E2E_REPO/data/." "$E2E_PLAY/" 2>/dev/null || true
    fi
    trap e2e_cleanup EXIT
    trap 'exit 1' INT TERM HUP
}

e2e_cleanup() {
    local status=$?
    e2e_stop
    rm -rf "$E2E_DIR" 2>/dev/null || { sleep 0.2; rm -rf "$E2E_DIR"; }
    exit "$status"
}

_e2e_tmux() { tmux -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" "$@"; }

e2e_stop() {
    if [ "${E2E_STARTED:-0}" = 1 ]; then
        _e2e_tmux kill-server >/dev/null 2>&1 || true
        E2E_STARTED=0
    fi
}

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ "${E2E_STARTED:-0}" = 1 ]; then
        echo "--- pane ---" >&2
        e2e_capture >&2 || true
        echo "------------" >&2
    fi
    [ -s "$E2E_DIR/stderr" ] && { echo "--- program stderr ---" >&2; cat "$E2E_DIR/stderr" >&2; }
    exit 1
}

e2e_expect_eq() {
    [ "$2" = "$3" ] || e2e_fail "$1: expected [$2], got [$3]"
}

_e2e_timeout() { echo $(( ${1:-10} * ${E2E_SLOW:-1} )); }

e2e_start_shell() {
    command -v tmux >/dev/null 2>&1 || { echo "tmux is missing: skipped"; exit 77; }
    local cols=$1 rows=$2 term=${3:-xterm-256color} lang=${4:-C.UTF-8}
    E2E_TERM=$term
    e2e_stop
    rm -f "$E2E_DIR/status" "$E2E_DIR/pid" "$E2E_DIR/stderr" "$E2E_DIR"/stty.*
    cat >"$E2E_DIR/tmux.conf" <<'EOF'
set -g status off
set -g escape-time 0
set -g history-limit 0
EOF
    # The program runs from a script so that it is a job of its own, as a user would start it.
    mkdir -p "$E2E_DIR/bin"
    cat >"$E2E_DIR/bin/run_game" <<EOF
#!/bin/sh
stty -g >"$E2E_DIR/stty.before"
sh -c 'echo \$\$ >"\$1.tmp" && mv "\$1.tmp" "\$1" && exec "\$2"' sh "$E2E_DIR/pid" "$E2E_BIN" \
    2>"$E2E_DIR/stderr"
status=\$?
stty -g >"$E2E_DIR/stty.after"
echo \$status >"$E2E_DIR/status.tmp" && mv "$E2E_DIR/status.tmp" "$E2E_DIR/status"
EOF
    chmod +x "$E2E_DIR/bin/run_game"
    cat >"$E2E_DIR/rc" <<EOF
PS1='$ '
unset HISTFILE
PATH="$E2E_DIR/bin:\$PATH"
cd "$E2E_PLAY"
EOF
    _e2e_tmux new-session -d -s e2e -x "$cols" -y "$rows" \
        env -i HOME="$E2E_DIR" PATH="$PATH" TERM="$term" LANG="$lang" \
        bash --noprofile --rcfile "$E2E_DIR/rc" -i \
        || e2e_fail "tmux could not start"
    E2E_STARTED=1
    E2E_MARKER="e2e-marker-$RANDOM"
    e2e_type "echo $E2E_MARKER"
    e2e_send Enter
    e2e_wait_pane "^$E2E_MARKER\$"
}

e2e_run() {
    e2e_type "run_game"
    e2e_send Enter
    local t=$(( $(_e2e_timeout) * 20 ))
    while [ ! -s "$E2E_DIR/pid" ] && [ "$t" -gt 0 ]; do sleep 0.05; t=$((t - 1)); done
    [ -s "$E2E_DIR/pid" ] || e2e_fail "the program did not start"
}

e2e_start() {
    e2e_start_shell "$@"
    e2e_run
}

e2e_send() { _e2e_tmux send-keys -t e2e "$@"; }
e2e_type() { _e2e_tmux send-keys -t e2e -l "$1"; }
e2e_pid() { cat "$E2E_DIR/pid"; }
e2e_signal() { kill -s "$1" "$(e2e_pid)"; }
e2e_resize() { _e2e_tmux resize-window -t e2e -x "$1" -y "$2"; }
e2e_pane_flag() { _e2e_tmux display-message -p -t e2e "#{$1}"; }

e2e_capture() { _e2e_tmux capture-pane -p -t e2e; }
e2e_capture_e() { _e2e_tmux capture-pane -p -e -t e2e; }

# Top left corner of the game area in the pane, counted from 0: "top left".
_e2e_origin() {
    local w h
    w=$(e2e_pane_flag pane_width)
    h=$(e2e_pane_flag pane_height)
    local top=$(( (h - 25) / 2 ))
    [ "$top" -lt 0 ] && top=0
    echo "$top $(( (w - 40) / 2 ))"
}

e2e_row() {
    local origin top left line
    origin=$(_e2e_origin)
    top=${origin% *}
    left=${origin#* }
    local r=$(( top + $1 - 1 ))
    line=$(_e2e_tmux capture-pane -p -N -t e2e -S "$r" -E "$r")
    line="$line$(printf '%*s' 80 '')"
    printf '%s\n' "${line:left:40}"
}

e2e_wait_text() {
    local row=$1 col=$2 text=$3 t=$(( $(_e2e_timeout "${4:-}") * 20 )) line
    while :; do
        line=$(e2e_row "$row")
        [ "${line:col-1:${#text}}" = "$text" ] && return 0
        [ "$t" -le 0 ] && e2e_fail "no [$text] at row $row column $col; the row is [$line]"
        sleep 0.05
        t=$((t - 1))
    done
}

e2e_wait_pane() {
    local t=$(( $(_e2e_timeout "${2:-}") * 20 ))
    until e2e_capture | grep -Eq -- "$1"; do
        [ "$t" -le 0 ] && e2e_fail "the pane never matched [$1]"
        sleep 0.05
        t=$((t - 1))
    done
}

e2e_wait_gone() {
    local t=$(( $(_e2e_timeout "${2:-}") * 20 ))
    while e2e_capture | grep -Eq -- "$1"; do
        [ "$t" -le 0 ] && e2e_fail "the pane still matches [$1]"
        sleep 0.05
        t=$((t - 1))
    done
}

e2e_cell() {
    local origin top left
    origin=$(_e2e_origin)
    top=${origin% *}
    left=${origin#* }
    e2e_pane_cell $(( top + $1 )) $(( left + $2 ))
}

e2e_wait_value() {
    local what=$1 expected=$2 t=$(( $(_e2e_timeout) * 20 ))
    shift 2
    until [ "$("$@")" = "$expected" ]; do
        [ "$t" -le 0 ] && e2e_expect_eq "$what" "$expected" "$("$@")"
        sleep 0.05
        t=$((t - 1))
    done
}

e2e_probe_log() {
    local r all=
    for r in 2 3 4 5 6 7 8 9 10 11 12; do all+=$(e2e_row $r); done
    sed 's/ *$//' <<<"$all"
}

# Walks the escape-coded row up to the cell, keeping the colour state the escapes set.
e2e_pane_cell() {
    local r=$(( $1 - 1 )) target=$(( $2 - 1 ))
    local line
    line=$(_e2e_tmux capture-pane -p -N -e -t e2e -S "$r" -E "$r")
    local fg=default bg=default bold= blink= underline= reverse= col=0 i=0 n=${#line}
    while [ "$i" -lt "$n" ]; do
        local ch=${line:i:1}
        if [ "$ch" = $'\e' ] && [ "${line:i+1:1}" = "[" ]; then
            local rest=${line:i+2} params
            params=${rest%%m*}
            i=$(( i + 2 + ${#params} + 1 ))
            local IFS=';'
            local -a p=($params)
            unset IFS
            [ ${#p[@]} -eq 0 ] && p=(0)
            local k=0
            while [ "$k" -lt ${#p[@]} ]; do
                local v=${p[k]:-0}
                case $v in
                    0) fg=default bg=default bold= blink= underline= reverse= ;;
                    1) bold=" bold" ;;
                    4) underline=" underline" ;;
                    5) blink=" blink" ;;
                    7) reverse=" reverse" ;;
                    22) bold= ;;
                    24) underline= ;;
                    25) blink= ;;
                    27) reverse= ;;
                    3[0-7]) fg=$((v - 30)) ;;
                    39) fg=default ;;
                    4[0-7]) bg=$((v - 40)) ;;
                    49) bg=default ;;
                    9[0-7]) fg=$((v - 90 + 8)) ;;
                    10[0-7]) bg=$((v - 100 + 8)) ;;
                    38) fg=${p[k+2]:-default}; k=$((k + 2)) ;;
                    48) bg=${p[k+2]:-default}; k=$((k + 2)) ;;
                esac
                k=$((k + 1))
            done
            continue
        fi
        if [ "$col" -eq "$target" ]; then
            echo "fg=$fg bg=$bg$bold$blink$underline$reverse"
            return 0
        fi
        col=$((col + 1))
        i=$((i + 1))
    done
    # Past the end of the captured line: a cell the terminal never drew in, in its own colours.
    echo "fg=default bg=default"
}

e2e_wait_exit() {
    local want=${1:-} t=$(( $(_e2e_timeout "${2:-}") * 20 ))
    while [ ! -s "$E2E_DIR/status" ]; do
        [ "$t" -le 0 ] && e2e_fail "the program did not end"
        sleep 0.05
        t=$((t - 1))
    done
    E2E_STATUS=$(cat "$E2E_DIR/status")
    if [ -n "$want" ]; then
        e2e_expect_eq "exit status" "$want" "$E2E_STATUS"
    fi
    # The shell's prompt after the program: the pane is the shell's again.
    e2e_wait_pane '^\$ ?$'
}

e2e_to_player_count() {
    e2e_wait_text 21 9 "PRESS ANY KEY TO CONTINUE"
    e2e_send x
    e2e_wait_text 23 9 " PRESS ANY KEY TO CONTINUE "
    e2e_send x
    e2e_wait_text 10 8 "HOW MANY PLAYERS, 1 OR 2 ?"
}

e2e_word_for() { awk -F'"' -v ref="$1" '$2 == ref { print $4; exit }' "$E2E_PLAY/Quarn.Dat"; }

e2e_trim() { local s=${1#"${1%%[! ]*}"}; printf '%s' "${s%"${s##*[! ]}"}"; }

e2e_press_until_exit() {
    local t=$(( $(_e2e_timeout "${2:-}") * 2 ))
    while [ ! -s "$E2E_DIR/status" ] && [ "$t" -gt 0 ]; do
        e2e_send "$1"
        local i
        for i in 1 2 3 4 5 6 7 8 9 10; do
            [ -s "$E2E_DIR/status" ] && break
            sleep 0.05
        done
        t=$((t - 1))
    done
    e2e_wait_exit "" 1
}

e2e_stderr() { cat "$E2E_DIR/stderr" 2>/dev/null; }

e2e_expect_restored() {
    local pane
    pane=$(e2e_capture)
    if tput -T "$E2E_TERM" rmcup >/dev/null 2>&1; then
        grep -q "^$E2E_MARKER\$" <<<"$pane" || e2e_fail "the marker line is gone after the run"
        grep -q "run_game" <<<"$pane" || e2e_fail "the command line is gone after the run"
    else
        # No alternate screen to go back to: the game's screen is cleared instead.
        e2e_expect_eq "screen after the run" '$' "$(grep -v '^$' <<<"$pane")"
    fi
    e2e_expect_eq "alternate screen" 0 "$(e2e_pane_flag alternate_on)"
    e2e_expect_eq "cursor shown" 1 "$(e2e_pane_flag cursor_flag)"
    e2e_expect_eq "keypad mode" 0 "$(e2e_pane_flag keypad_cursor_flag)"
    e2e_expect_eq "terminal modes" "$(cat "$E2E_DIR/stty.before")" "$(cat "$E2E_DIR/stty.after")"
}
