#!/bin/sh
# A private PostgreSQL server for the database tests and benchmarks.
#
#   pg_server.sh start STATE [--durable]   new cluster in a temporary folder, Unix socket only;
#                                          without --durable, nothing waits for the disk
#   pg_server.sh stop STATE                stops it and removes the folder
#   pg_server.sh pause|resume STATE        kills / starts the same cluster (connection-loss tests)
#
# start writes the superuser's connection URL to STATE/url and the cluster folder to
# STATE/dir. Without PostgreSQL server programs it writes the reason to STATE/skip instead and
# succeeds, so the tests skip with that reason. Run as root, the server runs as "nobody"
# (PostgreSQL refuses to run as root). The cluster trusts local connections, except for the role
# vexlor_pw (password "right"), which must give its password.
set -eu
cmd=${1:?usage: pg_server.sh start|stop|pause|resume STATE}
state=${2:?usage: pg_server.sh start|stop|pause|resume STATE}
mkdir -p "$state"

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir=$d; break; fi
done

as_owner() {
    if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

pg_stop() {
    [ -f "$state/dir" ] || return 0
    dir=$(cat "$state/dir")
    if [ -n "$bindir" ] && [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    fi
}

pg_run() {
    dir=$(cat "$state/dir")
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5432" start >/dev/null
}

case $cmd in
start)
    pg_stop
    if [ -f "$state/dir" ]; then rm -rf "$(cat "$state/dir")"; fi
    rm -f "$state/url" "$state/dir" "$state/skip"
    if [ -z "$bindir" ]; then
        echo "no PostgreSQL server programs (install the Debian package postgresql)" >"$state/skip"
        exit 0
    fi
    dir=$(mktemp -d /tmp/vexlor-pg.XXXXXX)
    [ "$(id -u)" = 0 ] && chown nobody "$dir"
    echo "$dir" >"$state/dir"
    as_owner "$bindir/initdb" -D "$dir/data" -U vexlor -A trust -E UTF8 --locale=C --no-sync \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    printf 'local all vexlor_pw scram-sha-256\nlocal all all trust\n' >"$dir/data/pg_hba.conf"
    durable=${3:-}
    if [ "$durable" != "--durable" ]; then
        # Test data is thrown away: no need to wait for the disk. Commits still reach the
        # operating system before they are acknowledged, so a server killed by the tests
        # (pause) keeps them.
        printf 'fsync = off\nfull_page_writes = off\n' >>"$dir/data/postgresql.conf"
    fi
    printf 'max_connections = 200\n' >>"$dir/data/postgresql.conf"
    pg_run
    "$bindir/psql" -X -q -h "$dir" -p 5432 -U vexlor -d postgres \
        -c "CREATE ROLE vexlor_pw LOGIN PASSWORD 'right'" >/dev/null
    echo "postgresql://vexlor@/postgres?host=$dir&port=5432" >"$state/url"
    ;;
stop)
    pg_stop
    if [ -f "$state/dir" ]; then rm -rf "$(cat "$state/dir")"; fi
    rm -f "$state/url" "$state/dir" "$state/skip"
    ;;
pause)
    pg_stop
    ;;
resume)
    pg_run
    ;;
*)
    echo "usage: pg_server.sh start|stop|pause|resume STATE" >&2
    exit 2
    ;;
esac
