#!/bin/sh
# Resident memory while playing the largest board (Pro at level 3000, 15 rings): headless and in a
# 540x960 window (under xvfb-run), as the game's --report-memory prints it after a short script.
# Usage: tools/measure_memory.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-r}
game="$build/bin/lettrix"
[ -x "$game" ] || { echo "no $game: build it first" >&2; exit 1; }
export LETTRIX_SERVER=none

run() {
    data=$(mktemp -d)
    printf '{"TermsHasAccepted":"B:True"}\n' > "$data/preferences.json"
    sed 's/"pro": 0/"pro": 3000/' "$here/../tests/scripts/profiles/gold-250.json" > "$data/Profile.json"
    "$@" --data-dir "$data" --scene PlayScene --arg Style=Pro --arg Rival=Solo \
        --script "$here/memory_play.script" --report-memory 2>&1 >/dev/null | grep -E '^(memory|script failed)' || true
    rm -rf "$data"
}

echo "headless: $(run "$game" --headless)"
if command -v xvfb-run >/dev/null 2>&1; then
    echo "windowed: $(run xvfb-run -a "$game")"
fi
