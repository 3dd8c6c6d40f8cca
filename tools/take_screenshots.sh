#!/usr/bin/env bash
# Pictures of the menus for a look: the tour script run headless in English and Turkish at the
# three layout sizes, each on a fresh data folder whose terms count as accepted.
# Usage: tools/take_screenshots.sh OUT [lettrix binary]   (default: build/bin/lettrix)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: take_screenshots.sh OUT [lettrix binary]}
program=$(realpath "${2:-$root/build/bin/lettrix}")
mkdir -p "$out"
out=$(realpath "$out")
for lang in en tr; do
  for size in 1080x1920 720x1280 1920x1080; do
    dir="$out/$lang-$size"
    rm -rf "$dir" && mkdir -p "$dir/data"
    printf '{\n  "TermsHasAccepted": "B:True",\n  "Language": "S:%s"\n}\n' "$lang" >"$dir/data/preferences.json"
    (cd "$dir" && "$program" --headless --window "$size" --data-dir "$dir/data" \
       --script "$root/tests/scripts/shots/tour.script" >log.txt 2>&1) \
      || { echo "$lang $size failed:"; tail -3 "$dir/log.txt"; exit 1; }
    echo "$lang $size: $(ls "$dir"/*.png | wc -l) pictures in $dir"
  done
done
