#!/usr/bin/env bash
# Re-writes the menu screens' scene assets into a scratch folder and checks that each committed
# file under resources/scenes/ is exactly what its builder writes.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 "$root/tools/make_scenes.py" "$out" >"$out/names.txt" || { echo "FAIL: the builder stopped"; exit 1; }
failures=0
while read -r name; do
  cmp -s "$out/$name.json" "$root/resources/scenes/$name.json" \
    || { echo "FAIL: resources/scenes/$name.json differs from tools/scenes/$name.py"; failures=$((failures + 1)); }
done <"$out/names.txt"
[ "$failures" -eq 0 ] && echo "$(wc -l <"$out/names.txt") built scenes match their builders"
exit $((failures > 0))
