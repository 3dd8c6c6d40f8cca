#!/usr/bin/env bash
# A private PostgreSQL cluster for the game server's tests and the local cluster: its data in a
# temporary folder, listening on 127.0.0.1 only, a generated password (never a built-in one).
#
#   tools/postgres.sh start DIR [--fast]   make the cluster when DIR holds none, start it on a free
#                                          port (the same port again after a stop) and print its URL
#   tools/postgres.sh stop DIR             stop it (its data stays)
#   tools/postgres.sh restart DIR          stop and start it again on the same port
#   tools/postgres.sh remove DIR           stop it and delete its data
#   tools/postgres.sh url DIR              print the URL of a started cluster
#
# DIR/url (mode 0600) holds postgresql://lettrix:PASSWORD@127.0.0.1:PORT/lettrix. --fast turns off
# flushing to disk: for tests only, where a crash of the machine may lose the database.
# PostgreSQL refuses to run as root: then the cluster runs as the user "postgres".
set -euo pipefail

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 2 ] || usage
command=$1
dir=$2
shift 2
fast=0
for arg in "$@"; do
  case "$arg" in
    --fast) fast=1 ;;
    *) usage ;;
  esac
done

bindir=
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  [ -x "$candidate/initdb" ] && { bindir=$candidate; break; }
done
[ -n "$bindir" ] || { echo "postgres.sh: PostgreSQL's programs are not installed (run ./setup)" >&2; exit 1; }

# Runs a command as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

data_of() { cat "$dir/datadir"; }

make_cluster() {
  mkdir -p "$dir"
  local data password
  # The data lives where the owner may write whatever DIR is; DIR keeps where it is.
  data=$(mktemp -d /tmp/lettrix-postgres.XXXXXX)
  password=$(openssl rand -hex 24)
  umask 077
  printf '%s\n' "$password" > "$data/password"
  printf '%s\n' "$data" > "$dir/datadir"
  printf '%s\n' "$(free_port)" > "$dir/port"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres "$data"; fi
  as_owner "$bindir/initdb" -D "$data/cluster" -U lettrix -A scram-sha-256 --pwfile="$data/password" \
    --encoding=UTF8 --locale=C >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; echo "postgres.sh: initdb failed" >&2; exit 1; }
  as_owner rm -f "$data/password"
  printf '%s\n' "$password" > "$dir/password"
  chmod 600 "$dir/password"
}

start_cluster() {
  [ -f "$dir/datadir" ] || make_cluster
  local data port options
  data=$(data_of)
  port=$(cat "$dir/port")
  options="-k $data/cluster -p $port -c listen_addresses=127.0.0.1 -c max_connections=300"
  # A cluster started --fast stays so across restarts.
  if [ "$fast" -eq 1 ]; then touch "$dir/fast"; fi
  if [ -f "$dir/fast" ]; then options="$options -c fsync=off -c synchronous_commit=off -c full_page_writes=off"; fi
  if ! as_owner "$bindir/pg_ctl" -D "$data/cluster" status >/dev/null 2>&1; then
    as_owner "$bindir/pg_ctl" -D "$data/cluster" -l "$data/cluster/server.log" -o "$options" -w -t 60 start >/dev/null \
      || { as_owner cat "$data/cluster/server.log" >&2 || true; echo "postgres.sh: the cluster did not start" >&2; exit 1; }
  fi
  local password
  password=$(cat "$dir/password")
  if [ ! -f "$dir/url" ]; then
    PGPASSWORD=$password "$bindir/psql" -q -h 127.0.0.1 -p "$port" -U lettrix -d postgres -v ON_ERROR_STOP=1 \
      -c "CREATE DATABASE lettrix" >/dev/null
    (umask 077; printf 'postgresql://lettrix:%s@127.0.0.1:%s/lettrix\n' "$password" "$port" > "$dir/url")
  fi
  cat "$dir/url"
}

stop_cluster() {
  [ -f "$dir/datadir" ] || return 0
  local data
  data=$(data_of)
  [ -d "$data/cluster" ] || return 0
  if as_owner "$bindir/pg_ctl" -D "$data/cluster" status >/dev/null 2>&1; then
    as_owner "$bindir/pg_ctl" -D "$data/cluster" -m fast -w -t 60 stop >/dev/null
  fi
}

case "$command" in
  start) start_cluster ;;
  stop) stop_cluster ;;
  restart) stop_cluster; start_cluster >/dev/null ;;
  remove)
    stop_cluster
    if [ -f "$dir/datadir" ]; then
      data=$(data_of)
      case "$data" in /tmp/lettrix-postgres.*) rm -rf "$data" ;; esac
    fi
    rm -f "$dir/datadir" "$dir/port" "$dir/url" "$dir/password" "$dir/fast" "$dir/initdb.log"
    ;;
  url) [ -f "$dir/url" ] || { echo "postgres.sh: no cluster started in $dir" >&2; exit 1; }; cat "$dir/url" ;;
  *) usage ;;
esac
