#!/usr/bin/env bash
# One class on three servers behind nginx, nginx configured with the file of
# docs/several-servers.md: as root each server, nginx and PostgreSQL are hosts of their own
# (network namespaces on one bridge, the test's pages on the bridge too); otherwise they share
# loopback, on ports of their own. Then several_servers_test plays the class through nginx.
# MODE proxy: three servers with a folder each. MODE store: one class in PostgreSQL (--store),
# skipped until the program has it. Everything made here goes at the end, whatever fails.
#   several_servers.sh PROGRAM TESTS REPO MODE
set -euo pipefail
program=$1 tests=$2 repo=$3 mode=$4

skip() {
    echo "skipped: $*"
    exit 77
}
nginx=$(PATH=$PATH:/usr/sbin command -v nginx) || skip "no nginx (Debian's nginx-light)"
command -v openssl >/dev/null || skip "no openssl"
# Read whole before it is looked in: grep -q ending a pipe early would fail the pipe on SIGPIPE
# (pipefail), as if the option were not there.
help=$("$program" --help)
if [ "$mode" = store ]; then
    grep -q -- '--store' <<<"$help" ||
        skip "quarn-drill --help has no --store yet: the one-class assertions wait for it"
    pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -x "$pg_bin/initdb" ] || skip "no PostgreSQL server (Debian's postgresql)"
fi

work=$(mktemp -d /tmp/quarn-several.XXXXXX)
chmod 0755 "$work"
suffix=$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
pids=()
namespaces=()
bridge=
pg_data=
as_db=()
cleanup() {
    local status=$?
    set +e
    for pid in "${pids[@]}"; do kill -KILL -- "-$pid" "$pid" 2>/dev/null; done
    [ -n "$pg_data" ] && [ -f "$pg_data/postmaster.pid" ] &&
        "${as_db[@]}" "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop >/dev/null 2>&1
    for ns in "${namespaces[@]}"; do
        # Whatever is left in a host is ended with it.
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
        ip netns del "$ns" 2>/dev/null
    done
    [ -n "$bridge" ] && ip link del "$bridge" 2>/dev/null
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        for f in "$work"/s*/log "$work"/nginx/error.log "$work"/db.log; do
            [ -s "$f" ] && { echo "== $f"; tail -n 30 "$f"; }
        done
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The hosts: as root, network namespaces on a bridge of 10.213.N.0/24 (N one no address of this
# machine is in); otherwise loopback, each taking ports of its own.
# A namespace that can be made may still not be entered (in a chroot, whose root is no mount
# point, `ip netns exec` fails): both are tried.
hosts=0
if [ "$(id -u)" = 0 ] && ip netns add "qp$suffix" 2>/dev/null; then
    ip netns exec "qp$suffix" true 2>/dev/null && hosts=1
    ip netns del "qp$suffix"
fi
if [ "$hosts" = 1 ]; then
    for _ in $(seq 20); do
        n=$((20 + RANDOM % 230))
        grep -q " 10\.213\.$n\." <<<"$(ip -o -4 addr show)" || break
    done
    net=10.213.$n
    bridge=qb$suffix
    ip link add "$bridge" type bridge
    ip addr add "$net.1/24" dev "$bridge"
    ip link set "$bridge" up
    # host NAME OCTET: a namespace whose eth0 is NET.OCTET on the bridge.
    host() {
        local ns=q$suffix-$1
        ip netns add "$ns"
        namespaces+=("$ns")
        ip link add "qv$suffix$2" type veth peer name eth0 netns "$ns"
        ip link set "qv$suffix$2" master "$bridge" up
        ip -n "$ns" addr add "$net.$2/24" dev eth0
        ip -n "$ns" link set eth0 up
        ip -n "$ns" link set lo up
    }
    host front 2
    host s1 11
    host s2 12
    host s3 13
    in_front=(ip netns exec "q$suffix-front")
    in_db=()
    if [ "$mode" = store ]; then
        host db 20
        in_db=(ip netns exec "q$suffix-db")
    fi
    front=$net.2
    server_address() { echo "$net.$((10 + $1)):8040"; }
    in_server() { echo "ip netns exec q$suffix-s$1"; }
    db_address=$net.20 db_port=5432
    plain_port=80 tls_port=443 pages_port=8080
else
    net=127.0.0
    in_front=()
    in_db=()
    front=127.0.0.1
    in_server() { :; }
    free_port() {
        local port
        while :; do
            port=$((20000 + RANDOM % 40000))
            [ -z "$(ss -Htln "sport = :$port")" ] && break
        done
        echo "$port"
    }
    db_address=127.0.0.1 db_port=$(free_port)
    plain_port=$(free_port) tls_port=$(free_port) pages_port=$(free_port)
fi
echo "hosts: $([ "$hosts" = 1 ] && echo "network namespaces on $bridge, $net.0/24" || echo "loopback")"

public=quarn.test
# Root's games run as nobody; the servers' folders and the database are nobody's then.
run_as=()
user_args=()
if [ "$(id -u)" = 0 ]; then
    run_as=(runuser -u nobody --)
    user_args=(--user nobody)
fi
owner=$(id -un)
[ "$(id -u)" = 0 ] && owner=nobody
# The servers' HOME, as root: nobody's. A server that becomes --user keeps root's HOME, where
# libpq then looks for a client certificate it may not read, and fails to reach the store
# ("could not open certificate file /root/.postgresql/postgresql.crt"): noted for the store.
home=()
[ "$(id -u)" = 0 ] && home=(HOME=/nonexistent)

# The teacher's key, one for every server, in a file only its owner reads.
(umask 077 && od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$work/teacher.key")

# PostgreSQL, with the guide's role and database, over TLS checked as the guide says.
store_uri=
if [ "$mode" = store ]; then
    pg_data=$work/db
    as_db=("${in_db[@]}" "${run_as[@]}")
    install -d -m 0700 -o "$owner" "$pg_data" "$work/dbsock"
    (cd "$work" &&
        openssl req -new -x509 -days 2 -nodes -subj "/CN=Quarn test CA" -keyout ca.key \
            -out ca.pem &&
        openssl req -new -nodes -subj "/CN=db.$public" -keyout db.key -out db.csr &&
        printf 'subjectAltName=DNS:db.%s\n' "$public" >db.ext &&
        openssl x509 -req -days 2 -in db.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
            -extfile db.ext -out db.pem) >/dev/null 2>&1
    install -o "$owner" -m 0600 "$work/db.key" "$work/db.pem" "$work/dbsock/"
    chmod 0644 "$work/ca.pem"
    printf 'postgres\n' >"$work/superuser.pw"
    chown "$owner" "$work/superuser.pw"
    "${run_as[@]}" "$pg_bin/initdb" -D "$pg_data" -U postgres -A scram-sha-256 \
        --pwfile="$work/superuser.pw" --no-sync >"$work/db.log" 2>&1
    chown "$owner" "$work/db.log"
    cat >>"$pg_data/postgresql.conf" <<EOF
listen_addresses = '$db_address'
port = $db_port
unix_socket_directories = '$work/dbsock'
ssl = on
ssl_cert_file = '$work/dbsock/db.pem'
ssl_key_file = '$work/dbsock/db.key'
ssl_min_protocol_version = 'TLSv1.2'
fsync = off
EOF
    cat >"$pg_data/pg_hba.conf" <<EOF
local    all    postgres                scram-sha-256
hostssl  quarn  quarn     $net.0/24     scram-sha-256
EOF
    "${as_db[@]}" "$pg_bin/pg_ctl" -D "$pg_data" -l "$work/db.log" -w start >/dev/null
    export PGPASSFILE=$work/pgpass
    role_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    printf '*:*:*:postgres:postgres\ndb.%s:%s:quarn:quarn:%s\n' "$public" "$db_port" \
        "$role_password" >"$PGPASSFILE"
    chmod 0600 "$PGPASSFILE"
    chown "$owner" "$PGPASSFILE"
    # The guide's SQL, as it stands there, then the password \password would have set.
    sed -n '/^```sql$/,/^```$/p' "$repo/docs/several-servers.md" | sed '1d;$d' |
        grep -v '^\\password' >"$work/role.sql"
    [ -s "$work/role.sql" ] || { echo "no SQL block in docs/several-servers.md"; exit 1; }
    printf "ALTER ROLE quarn PASSWORD '%s';\n" "$role_password" >>"$work/role.sql"
    "${run_as[@]}" env PGPASSFILE="$PGPASSFILE" psql -X -q -v ON_ERROR_STOP=1 -h "$work/dbsock" \
        -p "$db_port" -U postgres -d postgres -f "$work/role.sql"
    store_uri="postgresql://quarn@db.$public:$db_port/quarn?hostaddr=$db_address&sslmode=verify-full&sslrootcert=$work/ca.pem"
fi

# The servers, each with its own folder (its verse bank, and in MODE proxy its files).
max_players=3
host_args=()
host_option=0
if grep -q -- '--host' <<<"$help"; then
    host_args=(--host "$public")
    host_option=1
fi
logs=
servers=
for i in 1 2 3; do
    dir=$work/s$i
    mkdir -p "$dir/folder"
    cp "$repo"/data/Quarn.Dat "$repo"/data/QDNUM.DAT "$repo"/data/TOP.DAT "$dir/folder/"
    chown -R "$owner" "$dir/folder"
    listen=127.0.0.1:0
    [ "$hosts" = 1 ] && listen=$(server_address "$i")
    store_args=()
    [ -n "$store_uri" ] && store_args=(--store "$store_uri")
    # shellcheck disable=SC2046
    setsid $(in_server "$i") env "${home[@]}" "$program" --serve "$listen" --folder "$dir/folder" \
        --max-players "$max_players" --teacher-key-file "$work/teacher.key" \
        "${host_args[@]}" "${user_args[@]}" "${store_args[@]}" >"$dir/out" 2>"$dir/log" &
    pids+=($!)
    echo "$!" >"$dir/pid"
    disown
    for _ in $(seq 100); do
        grep -q '^Open http' "$dir/out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^Open http' "$dir/out" || { echo "server $i did not start"; exit 1; }
    address=$(sed -n 's|^Open http://\([^/]*\)/.*|\1|p' "$dir/out")
    logs+=${logs:+,}$dir/log
    servers+=${servers:+,}$address
    eval "server$i=$address"
done

# nginx with the guide's file: the addresses of this set-up in place of the example's, its
# listening ports here, and one more plain port in the TLS server for the pages (the test's
# client speaks no TLS).
mkdir -p "$work/nginx"
(cd "$work/nginx" &&
    openssl req -new -x509 -days 2 -nodes -subj "/CN=$public" \
        -addext "subjectAltName=DNS:$public" -keyout site.key -out site.pem) >/dev/null 2>&1
conf=$work/nginx/quarn.conf
sed -n '/^```nginx$/,/^```$/p' "$repo/docs/several-servers.md" | sed '1d;$d' >"$conf"
substitute() {
    grep -q -- "$1" "$conf" || { echo "the guide's nginx file has no \"$1\""; exit 1; }
    sed -i "s|$1|$2|g" "$conf"
}
substitute 'server 10.0.0.11:8040' "server $server1"
substitute 'server 10.0.0.12:8040' "server $server2"
substitute 'server 10.0.0.13:8040' "server $server3"
substitute 'quarn.example.org' "$public"
substitute '/etc/ssl/certs/quarn.test.pem' "$work/nginx/site.pem"
substitute '/etc/ssl/private/quarn.test.key' "$work/nginx/site.key"
substitute 'listen 443 ssl;' "listen $front:$tls_port ssl; listen $front:$pages_port;"
substitute 'listen 80;' "listen $front:$plain_port;"
sed -i '/listen \[::\]/d' "$conf"
user_line=
[ "$(id -u)" = 0 ] && user_line="user nobody nogroup;"
cat >"$work/nginx/nginx.conf" <<EOF
$user_line
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log notice;
events { worker_connections 1024; }
http {
    log_format upstream '\$remote_addr "\$request" \$status \$upstream_addr';
    access_log $work/nginx/access.log upstream;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    include $conf;
}
EOF
"${in_front[@]}" "$nginx" -q -t -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf"
setsid "${in_front[@]}" "$nginx" -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" \
    -g 'daemon off;' 2>>"$work/nginx/error.log" &
pids+=($!)
disown
for _ in $(seq 100); do
    curl -s -o /dev/null "http://$front:$pages_port/" && break
    sleep 0.1
done

# TLS and the redirect, which the pages' client cannot see.
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/nginx/site.pem" \
    --resolve "$public:$tls_port:$front" "https://$public:$tls_port/scores.json")
[ "$code" = 200 ] || { echo "https through nginx: $code, not 200"; exit 1; }
location=$(curl -s -o /dev/null -w '%{redirect_url}' -H "Host: $public" \
    "http://$front:$plain_port/scores")
[ "$location" = "https://$public/scores" ] ||
    { echo "plain HTTP redirected to \"$location\""; exit 1; }
echo "nginx: https answers, plain HTTP is redirected"

# What the test may do mid-class: restart PostgreSQL; kill server N as its machine's crash
# would, the server and every game it started at once (SIGKILL): as hosts, everything in its
# namespace; on loopback, the server's whole tree of processes.
{
    echo '#!/usr/bin/env bash'
    echo 'set -eu'
    echo 'tree() { echo "$1"; for child in $(pgrep -P "$1"); do tree "$child"; done; }'
    echo 'case "$1" in'
    if [ -n "$pg_data" ]; then
        printf 'restart-db) %s -D %q -l %q -m fast -w restart >/dev/null ;;\n' \
            "$(printf '%q ' "${as_db[@]}" "$pg_bin/pg_ctl")" "$pg_data" "$work/db.log"
    fi
    if [ "$hosts" = 1 ]; then
        printf 'kill-server) kill -KILL $(ip netns pids %q"$2") ;;\n' "q$suffix-s"
    else
        printf 'kill-server) kill -KILL $(tree "$(cat %q/s"$2"/pid)") ;;\n' "$work"
    fi
    echo '*) exit 2 ;;'
    echo 'esac'
} >"$work/control"
chmod 0755 "$work/control"

export QUARN_E2E_FRONT=$front:$pages_port QUARN_E2E_SERVERS=$servers QUARN_E2E_HOST=$public \
    QUARN_E2E_LOGS=$logs QUARN_E2E_KEY_FILE=$work/teacher.key QUARN_E2E_CONTROL=$work/control \
    QUARN_E2E_STORE=$store_uri QUARN_E2E_PROGRAM=$program QUARN_E2E_HOST_OPTION=$host_option \
    QUARN_E2E_MAX_PLAYERS=$max_players QUARN_E2E_BANK=$repo/data/Quarn.Dat
filter=ThroughTheProxy.*
[ "$mode" = store ] && filter=OneClass.*
"$tests" --gtest_filter="$filter"
