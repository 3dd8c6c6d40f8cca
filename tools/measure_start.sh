#!/bin/sh
# Start-up time to an interactive main menu: runs the game N times headless and N times in a
# 540x960 window (under xvfb-run) with --measure-start and prints the medians. The splash's wait
# for a tap is skipped by that flag; the data folder has the terms accepted (a returning player).
# Usage: tools/measure_start.sh [BUILD_DIR] [N]
set -eu
build=${1:-build-r}
runs=${2:-9}
game="$build/bin/lettrix"
[ -x "$game" ] || { echo "no $game: build it first" >&2; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
printf '{"TermsHasAccepted":"B:True"}\n' > "$data/preferences.json"
export LETTRIX_SERVER=none

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
    # A first run outside the count warms the file cache and makes the profile and device files.
    "$@" >/dev/null 2>&1 || true
    i=0
    while [ "$i" -lt "$runs" ]; do
        "$@" 2>&1 >/dev/null | awk '/^start / { print $2 }'
        i=$((i + 1))
    done | median
}

echo "headless median: $(measure "$game" --headless --data-dir "$data" --measure-start) s over $runs runs"
if command -v xvfb-run >/dev/null 2>&1; then
    echo "windowed median: $(measure xvfb-run -a "$game" --data-dir "$data" --measure-start) s over $runs runs"
fi
