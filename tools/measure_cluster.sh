#!/usr/bin/env bash
# lettrix-load against the local cluster (tools/cluster.sh) with one and with three server
# processes behind the proxy: players held, calls a second, latencies and each process's memory.
# Usage: [SYNCHRONOUS_COMMIT=off] [PLAYERS=N RATE=R] tools/measure_cluster.sh [BUILD_DIR] [LOAD OPTIONS...]
#   PLAYERS and RATE are per process: the cluster of three gets three times as many players and calls.
#   default load: --players 200 --rate 0 --in-flight 32 --duration 10 --threads 4 (flat out)
#   e.g. held players: tools/measure_cluster.sh build --players 4000 --streams --rate 2000 --duration 20
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-build}
shift || true
load_options=("$@")
[ ${#load_options[@]} -eq 0 ] && load_options=(--players 200 --rate 0 --in-flight 32 --duration 10 --threads 4)
server="$(cd "$build/bin" && pwd)/lettrix-server"
load="$(cd "$build/bin" && pwd)/lettrix-load"
[ -x "$server" ] && [ -x "$load" ] || { echo "build $build first (lettrix-server, lettrix-load)" >&2; exit 1; }
# Many held players need many descriptors: as root the limit can be raised.
ulimit -n 200000 2>/dev/null || true

work=$(mktemp -d)
trap '"$here/cluster.sh" down "$work/cluster" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

rss_mb() { awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo "-"; }
cpu_s() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.1f", ($14 + $15) / hz}' "/proc/$1/stat" 2>/dev/null || echo "-"; }

for processes in 1 3; do
  "$here/cluster.sh" up "$work/cluster" --server "$server" --processes "$processes" \
    --synchronous-commit "${SYNCHRONOUS_COMMIT:-on}" -- --fast-password-hashing >/dev/null
  # shellcheck disable=SC1091
  . "$work/cluster/cluster.env"
  scaled=()
  if [ -n "${PLAYERS:-}" ]; then scaled=(--players $((PLAYERS * processes)) --rate $((${RATE:-0} * processes))); fi
  result=$("$load" --server "$LETTRIX_CLUSTER_URL" "${load_options[@]}" "${scaled[@]}" | tail -1)
  memory="" cpu=""
  for pid in $LETTRIX_SERVER_PIDS; do memory="$memory $(rss_mb "$pid") MB"; cpu="$cpu $(cpu_s "$pid") s"; done
  echo "$processes process(es): $result"
  echo "  resident per process:$memory; CPU per process:$cpu"
  "$here/cluster.sh" down "$work/cluster" >/dev/null
  rm -rf "$work/cluster"
done
