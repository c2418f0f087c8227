#!/usr/bin/env bash
# The tests' own PostgreSQL: `start INFO` makes a cluster in a new temporary folder, listening on
# a Unix socket in that folder only (no TCP port), and writes to INFO the libpq connection string
# of its superuser; `stop INFO` stops it and removes the folder; `pause INFO SECONDS` stops it
# as an administrator restarting it would, and starts it again after SECONDS. Without Debian's PostgreSQL
# binaries INFO says "skip: " and why, and the tests that need it skip with that line.
# PostgreSQL refuses to run as root: then the cluster is the user nobody's, through setpriv.
set -euo pipefail
action=$1 info=$2 seconds=${3:-}

stop() {
    [ -f "$info" ] || return 0
    local folder
    folder=$(sed -n 's/^folder=//p' "$info.folder" 2>/dev/null || true)
    if [ -n "$folder" ] && [ -d "$folder/data" ]; then
        run_as "$(bin_dir)/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    [ -n "$folder" ] && rm -rf "$folder"
    rm -f "$info" "$info.folder"
}

bin_dir() {
    local initdb
    initdb=$(ls -1d /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1 || true)
    [ -n "$initdb" ] && dirname "$initdb"
}

# Runs a PostgreSQL program as the cluster's owner: nobody when this is root.
run_as() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- "$@"
    else
        "$@"
    fi
}

start() {
    stop
    local bin
    bin=$(bin_dir || true)
    if [ -z "$bin" ]; then
        echo "skip: no PostgreSQL for the tests (no /usr/lib/postgresql/*/bin/initdb; install the postgresql package)" >"$info"
        return 0
    fi
    local folder
    folder=$(mktemp -d /tmp/quarn-pg.XXXXXX)
    echo "folder=$folder" >"$info.folder"
    chmod 0755 "$folder"
    mkdir "$folder/data"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$folder" "$folder/data"
    run_as "$bin/initdb" -D "$folder/data" -U quarn_admin -A trust -E UTF8 \
        --locale=C.UTF-8 --no-sync >"$folder/initdb.log" 2>&1 || {
        cat "$folder/initdb.log" >&2
        exit 1
    }
    run_server "$bin" "$folder"
    echo "host=$folder user=quarn_admin dbname=postgres" >"$info"
}

run_server() {
    local bin=$1 folder=$2
    # Fast rather than durable: a test cluster lives for one run. Room for the tests that open
    # many connections at once.
    run_as "$bin/pg_ctl" -D "$folder/data" -w -l "$folder/data/server.log" \
        -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c fsync=off \
            -c synchronous_commit=off -c full_page_writes=off -c max_connections=300 \
            -c shared_buffers=32MB" start >/dev/null || {
        cat "$folder/data/server.log" >&2
        exit 1
    }
}

# The server stopped as an administrator restarts it, and started again after SECONDS.
pause() {
    local folder
    folder=$(sed -n 's/^folder=//p' "$info.folder")
    run_as "$(bin_dir)/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null
    sleep "$1"
    run_server "$(bin_dir)" "$folder"
}

case $action in
    start) start ;;
    stop) stop ;;
    pause) pause "$seconds" ;;
    *) echo "usage: $0 start|stop INFO | pause INFO SECONDS" >&2; exit 2 ;;
esac
