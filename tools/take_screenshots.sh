#!/usr/bin/env bash
# Pictures of the menus for a look: the tour scripts run headless in English and Turkish at the
# three layout sizes, each on a fresh data folder whose terms count as accepted. The menu tour runs
# online; the advertising tour offline with advertisements on, so the house advertisements show.
# Usage: tools/take_screenshots.sh OUT [lettrix binary]   (default: build/bin/lettrix)
set -eu
# Pictures are taken on the local profile: no run goes near a game server.
export LETTRIX_SERVER=none
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: take_screenshots.sh OUT [lettrix binary]}
program=$(realpath "${2:-$root/build/bin/lettrix}")
mkdir -p "$out"
out=$(realpath "$out")
for lang in en tr; do
  for size in 1080x1920 720x1280 1920x1080; do
    for tour in tour ads-tour; do
      dir="$out/$lang-$size"
      [ "$tour" = tour ] && { rm -rf "$dir"; mkdir -p "$dir"; }
      rm -rf "$dir/data" && mkdir -p "$dir/data"
      ads=False flags=()
      [ "$tour" = ads-tour ] && { ads=True; flags=(--offline); }
      printf '{\n  "TermsHasAccepted": "B:True",\n  "WantsToShowAds": "B:%s",\n  "Language": "S:%s"\n}\n' \
        "$ads" "$lang" >"$dir/data/preferences.json"
      (cd "$dir" && "$program" --headless --window "$size" --data-dir "$dir/data" "${flags[@]}" \
         --script "$root/tests/scripts/shots/$tour.script" >"log-$tour.txt" 2>&1) \
        || { echo "$lang $size $tour failed:"; tail -3 "$dir/log-$tour.txt"; exit 1; }
    done
    echo "$lang $size: $(ls "$dir"/*.png | wc -l) pictures in $dir"
  done
done
