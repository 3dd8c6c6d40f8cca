#!/usr/bin/env bash
# A local cluster of the game server: a private PostgreSQL cluster, three lettrix-server processes
# on its one database and HAProxy in front of them, everything on 127.0.0.1.
#
#   tools/cluster.sh up DIR [--server BIN] [--processes N] [--synchronous-commit off] [-- SERVER-OPTIONS...]
#   tools/cluster.sh down DIR             stop everything and delete the database
#   tools/cluster.sh kill DIR K           SIGKILL server process K (1-based)
#   tools/cluster.sh start DIR K          start server process K again on its port
#   tools/cluster.sh restart-db DIR       restart the database (the servers reconnect by themselves)
#   tools/cluster.sh status DIR           which processes are alive
#
# `up` writes DIR/cluster.env (KEY=VALUE lines):
#   LETTRIX_CLUSTER_URL           the proxy: calls balanced over the processes, a session kept on one
#   LETTRIX_CLUSTER_PROCESS_URLS  proxy addresses that prefer process 1, 2, ... (the others when it is down)
#   LETTRIX_SERVER_URLS           the processes themselves
#   LETTRIX_SERVER_PIDS           their process ids
#   LETTRIX_DATABASE              the database's URL (it holds a password: the file is mode 0600)
# --synchronous-commit off: a commit is answered before the database has flushed it to disk. A
# killed server process or a restarted database loses nothing; a crash of the database or of the
# machine may lose the last fraction of a second. Much faster where a flush costs milliseconds.
# Match rooms live in the memory of one process: the proxy sends every room call and room stream
# to the last process (the others stand in while it is down).
# Logs: DIR/server-K.log, DIR/haproxy.log.
# Play on it: ./lettrix --server "$LETTRIX_CLUSTER_URL".
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

usage() { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 2 ] || usage
command=$1
dir=$2
shift 2

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

# Waits until 127.0.0.1:$1 accepts connections (at most $2 seconds).
wait_port() {
  local port=$1 seconds=$2 i
  for ((i = 0; i < seconds * 20; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# Starts server process $1 on its recorded port; its pid goes to DIR/server-$1.pid.
start_server() {
  local k=$1 port binary
  port=$(sed -n "${k}p" "$dir/ports")
  binary=$(cat "$dir/server-binary")
  local options=()
  [ -f "$dir/server-options" ] && mapfile -t options < "$dir/server-options"
  # The database's URL travels in the environment, not on the command line that ps shows.
  LETTRIX_DATABASE=$(cat "$dir/database-url") setsid "$binary" --listen "127.0.0.1:$port" --data "$dir/server" \
    --trusted-proxy 127.0.0.1 "${options[@]}" >"$dir/server-$k.out" 2>>"$dir/server-$k.log" </dev/null &
  echo $! > "$dir/server-$k.pid"
  local i
  for ((i = 0; i < 600; i++)); do
    grep -q '^listening on ' "$dir/server-$k.out" 2>/dev/null && return 0
    alive "$(cat "$dir/server-$k.pid")" || break
    sleep 0.05
  done
  echo "cluster.sh: server process $k did not start; see $dir/server-$k.log" >&2
  tail -5 "$dir/server-$k.log" >&2 || true
  return 1
}

write_haproxy_config() {
  local count=$1 proxy=$2
  local rooms_methods="/lettrix/createPrivateGame /lettrix/createPublicGame /lettrix/joinGame /lettrix/searchPublicGame"
  rooms_methods="$rooms_methods /lettrix/searchAvailablePrivateGame /lettrix/leaveGame /lettrix/declineMultiplayerGame"
  # Each connection takes two descriptors (player and server side), with some to spare.
  local maxconn=$(( $(ulimit -n) / 2 - 200 ))
  {
    cat <<EOF
global
    maxconn $maxconn
    log stdout format short local0 notice

defaults
    mode http
    log global
    option forwardfor
    # Stream lines go out as they come, not held back to fill a packet.
    option http-no-delay
    option redispatch
    retries 3
    timeout connect 1s
    timeout http-request 30s
    # Event and room streams stay open; the servers send a blank line every 25 s.
    timeout client 90s
    timeout server 90s
    timeout queue 5s
    default-server check inter 500ms fall 2 rise 1 maxconn $maxconn

frontend players
    bind 127.0.0.1:$proxy
    acl room_call path_beg /lettrix/room/
    acl room_call path $rooms_methods
    use_backend rooms if room_call
    default_backend balanced
EOF
    local k
    for ((k = 1; k <= count; k++)); do
      cat <<EOF

frontend process$k
    bind 127.0.0.1:$(sed -n "${k}p" "$dir/proxy-ports")
    acl room_call path_beg /lettrix/room/
    acl room_call path $rooms_methods
    use_backend rooms if room_call
    default_backend prefer$k
EOF
    done
    cat <<EOF

# A session stays on the process that logged it in, kept by the hash of its cookie (the proxy holds
# no session id itself); a process that is down hands its sessions to the others.
backend balanced
    balance roundrobin
    stick-table type binary len 32 size 1m expire 25h
    stick on req.cook(LettrixSession),sha2(256)
    stick store-response res.cook(LettrixSession),sha2(256)
EOF
    for ((k = 1; k <= count; k++)); do
      echo "    server s$k 127.0.0.1:$(sed -n "${k}p" "$dir/ports")"
    done
    for ((k = 1; k <= count; k++)); do
      echo
      echo "backend prefer$k"
      echo "    option allbackups"
      local j
      for ((j = 1; j <= count; j++)); do
        if [ "$j" -eq "$k" ]; then
          echo "    server s$j 127.0.0.1:$(sed -n "${j}p" "$dir/ports")"
        else
          echo "    server s$j 127.0.0.1:$(sed -n "${j}p" "$dir/ports") backup"
        fi
      done
    done
    # Rooms live where they are made: the last process holds them all; when it is down the next
    # one stands in, and room traffic goes back to the last one when it is up again.
    echo
    echo "backend rooms"
    for ((k = count; k >= 1; k--)); do
      if [ "$k" -eq "$count" ]; then
        echo "    server s$k 127.0.0.1:$(sed -n "${k}p" "$dir/ports")"
      else
        echo "    server s$k 127.0.0.1:$(sed -n "${k}p" "$dir/ports") backup"
      fi
    done
  } > "$dir/haproxy.cfg"
}

write_env() {
  local count=$1 k urls="" pids="" proxies=""
  umask 077
  for ((k = 1; k <= count; k++)); do
    urls="$urls http://127.0.0.1:$(sed -n "${k}p" "$dir/ports")/lettrix/"
    proxies="$proxies http://127.0.0.1:$(sed -n "${k}p" "$dir/proxy-ports")/lettrix/"
    pids="$pids $(cat "$dir/server-$k.pid")"
  done
  {
    echo "LETTRIX_CLUSTER_URL=http://127.0.0.1:$(cat "$dir/proxy-port")/lettrix/"
    echo "LETTRIX_CLUSTER_PROCESS_URLS=\"${proxies# }\""
    echo "LETTRIX_SERVER_URLS=\"${urls# }\""
    echo "LETTRIX_SERVER_PIDS=\"${pids# }\""
    echo "LETTRIX_DATABASE=$(cat "$dir/database-url")"
  } > "$dir/cluster.env"
}

up() {
  local binary="$root/build/bin/lettrix-server" count=3 options=() synchronous=on
  while [ $# -gt 0 ]; do
    case "$1" in
      --server) binary=$2; shift 2 ;;
      --processes) count=$2; shift 2 ;;
      --synchronous-commit) synchronous=$2; shift 2 ;;
      --) shift; options=("$@"); break ;;
      *) usage ;;
    esac
  done
  command -v haproxy >/dev/null || { echo "cluster.sh: haproxy is not installed (run ./setup)" >&2; exit 1; }
  [ -x "$binary" ] || { echo "cluster.sh: no server program at $binary (build first)" >&2; exit 1; }
  [ "$count" -ge 1 ] 2>/dev/null || usage
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ -f "$dir/cluster.env" ] && { echo "cluster.sh: a cluster is up in $dir already (down first)" >&2; exit 1; }
  realpath "$binary" > "$dir/server-binary"
  printf '%s\n' "${options[@]}" > "$dir/server-options"
  [ ${#options[@]} -eq 0 ] && rm -f "$dir/server-options"
  case "$synchronous" in on | off) ;; *) usage ;; esac
  "$here/postgres.sh" start "$dir/postgres" >/dev/null
  # What the servers connect with: the cluster's URL and the commit mode, kept beside it (0600).
  local url
  url=$(cat "$dir/postgres/url")
  [ "$synchronous" = off ] && url="$url?options=-csynchronous_commit%3Doff"
  (umask 077; printf '%s\n' "$url" > "$dir/database-url")
  local k
  : > "$dir/ports"
  : > "$dir/proxy-ports"
  for ((k = 1; k <= count; k++)); do free_port >> "$dir/ports"; free_port >> "$dir/proxy-ports"; done
  free_port > "$dir/proxy-port"
  # The first process makes the key pair and the schema; the others then start side by side.
  start_server 1
  local starters=()
  for ((k = 2; k <= count; k++)); do start_server "$k" & starters+=($!); done
  for k in "${starters[@]}"; do wait "$k" || true; done
  for ((k = 1; k <= count; k++)); do alive "$(cat "$dir/server-$k.pid")" || { down; exit 1; }; done
  write_haproxy_config "$count" "$(cat "$dir/proxy-port")"
  haproxy -c -q -f "$dir/haproxy.cfg" || { echo "cluster.sh: the proxy's configuration is refused" >&2; down; exit 1; }
  setsid haproxy -f "$dir/haproxy.cfg" -db >>"$dir/haproxy.log" 2>&1 </dev/null &
  echo $! > "$dir/haproxy.pid"
  wait_port "$(cat "$dir/proxy-port")" 10 || { echo "cluster.sh: the proxy did not start; see $dir/haproxy.log" >&2; down; exit 1; }
  for ((k = 1; k <= count; k++)); do wait_port "$(sed -n "${k}p" "$dir/proxy-ports")" 10; done
  echo "$count" > "$dir/count"
  write_env "$count"
  echo "http://127.0.0.1:$(cat "$dir/proxy-port")/lettrix/"
}

down() {
  [ -d "$dir" ] || return 0
  local pidfile
  for pidfile in "$dir"/haproxy.pid "$dir"/server-*.pid; do
    [ -f "$pidfile" ] || continue
    local pid
    pid=$(cat "$pidfile")
    if alive "$pid"; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do alive "$pid" || break; sleep 0.05; done
      alive "$pid" && kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
  done
  [ -d "$dir/postgres" ] && "$here/postgres.sh" remove "$dir/postgres"
  rm -f "$dir/cluster.env"
}

case "$command" in
  up) up "$@" ;;
  down) down ;;
  kill)
    [ $# -eq 1 ] || usage
    pid=$(cat "$dir/server-$1.pid")
    kill -9 "$pid"
    while alive "$pid"; do sleep 0.02; done
    ;;
  start)
    [ $# -eq 1 ] || usage
    alive "$(cat "$dir/server-$1.pid" 2>/dev/null)" && { echo "cluster.sh: process $1 runs already" >&2; exit 1; }
    start_server "$1"
    write_env "$(cat "$dir/count")"
    ;;
  restart-db) "$here/postgres.sh" restart "$dir/postgres" ;;
  status)
    for ((k = 1; k <= $(cat "$dir/count"); k++)); do
      if alive "$(cat "$dir/server-$k.pid")"; then echo "process $k: running"; else echo "process $k: stopped"; fi
    done
    ;;
  *) usage ;;
esac
