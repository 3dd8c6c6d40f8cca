#!/bin/sh
# CPU the windowed game uses on an untouched main menu (540x960 under xvfb-run, no server): the
# share of one core over 10 s right after the menu comes up, and over 10 s once its decoration has
# come to rest. Usage: tools/measure_idle.sh [BUILD_DIR]
set -eu
build=${1:-build-r}
game="$(cd "$build/bin" && pwd)/lettrix"
[ -x "$game" ] || { echo "no $game: build it first" >&2; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
printf '{"TermsHasAccepted":"B:True"}\n' > "$data/preferences.json"

# Jiffies (user + system) the process has used so far.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
share() { echo "$1 $2" | awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f %%", 100 * ($2 - $1) / hz / 10}'; }

LETTRIX_SERVER=none xvfb-run -a "$game" --data-dir "$data" --server none >/dev/null 2>&1 &
runner=$!
sleep 1
pid=$(pgrep -n -f "$game --data-dir $data" || true)
[ -n "$pid" ] || { echo "the game did not start" >&2; exit 1; }
sleep 3  # the splash and the menu's first moments
a=$(ticks "$pid"); sleep 10; b=$(ticks "$pid")
sleep 2
c=$(ticks "$pid"); sleep 10; d=$(ticks "$pid")
echo "idle main menu, first 10 s: $(share "$a" "$b")"
echo "idle main menu, at rest:    $(share "$c" "$d")"
kill "$pid" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
