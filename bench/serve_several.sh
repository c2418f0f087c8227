#!/usr/bin/env bash
# bench/serve --several: one class on SERVERS servers sharing one PostgreSQL on this machine,
# PLAYERS on each (bench/serve_several.cpp). The PostgreSQL is the run's own: initdb in a
# temporary folder (as nobody when root), a Unix socket there and no TCP port, durable as a
# real one (fsync and synchronous commits on), with the role and database of
# docs/several-servers.md; stopped and removed at the end.
# With a fifth word, live: a live drill for PLAYERS pages in all across the servers instead
# (bench/serve_live.cpp).
#   serve_several.sh BUILD FOLDER PLAYERS SERVERS [live]
set -euo pipefail
build=$1 folder=$2 players=$3 servers=$4 mode=${5:-}
here=$(cd "$(dirname "$0")/.." && pwd)
program=$build/src/quarn-drill
# Read whole first: grep -q ending the pipe early would fail it on SIGPIPE (pipefail).
if ! grep -q -- '--store' <<<"$("$program" --help)"; then
    echo "bench/serve --several: this quarn-drill has no --store; nothing to measure" >&2
    exit 1
fi
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "bench/serve --several: no PostgreSQL server (postgresql)" >&2; exit 1; }
db=$(mktemp -d /tmp/quarn-bench-pg.XXXXXX)
chmod 0755 "$db"
as_db=()
if [ "$(id -u)" = 0 ]; then
    chown nobody:nogroup "$db"
    as_db=(runuser -u nobody --)
fi
trap '"${as_db[@]}" "$bin/pg_ctl" -D "$db/data" -m fast -w stop >/dev/null 2>&1 || true; rm -rf "$db"' EXIT
"${as_db[@]}" "$bin/initdb" -D "$db/data" -U postgres -A trust --no-sync >"$db/initdb.log" 2>&1 ||
    { cat "$db/initdb.log" >&2; exit 1; }
"${as_db[@]}" "$bin/pg_ctl" -D "$db/data" -l "$db/log" -w \
    -o "-c listen_addresses='' -c unix_socket_directories='$db' -c max_connections=200" \
    start >/dev/null
# The guide's role and database, as the guide makes them (\password aside: trust here).
sed -n '/^```sql$/,/^```$/p' "$here/docs/several-servers.md" | sed '1d;$d' |
    grep -v '^\\password' | "${as_db[@]}" psql -X -q -v ON_ERROR_STOP=1 -h "$db" -U postgres \
    -d postgres
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); PostgreSQL $("$bin/postgres" --version | awk '{print $3}')"
status=0
if [ "$mode" = live ]; then
    "$build/serve_live" "$program" "$folder" "$players" 3 "postgresql:///quarn?host=$db&user=quarn" \
        "$servers" || status=$?
    exit "$status"
fi
"$build/serve_several" "$program" "$folder" "postgresql:///quarn?host=$db&user=quarn" \
    "$servers" "$players" || status=$?
# The store's own times: when each claim and each result was written (the store's tables,
# read here only; "-" where they are not as this expects).
"${as_db[@]}" psql -X -q -At -F ' ' -h "$db" -U postgres -d quarn -c "
    SELECT 'claims in the store: ' || count(*) || ' from the first to the last in ' ||
           round(extract(epoch FROM max(at) - min(at))::numeric, 2) || ' s: ' ||
           round(count(*) / greatest(extract(epoch FROM max(at) - min(at)), 0.001)::numeric) ||
           ' a second' FROM quarn.quarn_claims;
    SELECT 'results in the store: ' || count(*) || ' from the first to the last in ' ||
           round(extract(epoch FROM max(at) - min(at))::numeric, 2) || ' s'
      FROM quarn.quarn_results;" 2>/dev/null || echo "the store's own times: -"
exit "$status"
