#!/usr/bin/env bash
# Re-draws the play screen's pictures into a scratch folder and checks that the committed files
# under resources/ are exactly what the generator writes (no file changed, missing or extra), and
# that every committed SVG states its own size and avoids what the picture reader cannot draw.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

python3 "$root/tools/make_play_pictures.py" "$out" >"$out/log.txt" 2>&1 \
  || { cat "$out/log.txt"; fail "the generator stopped with status $?"; }
grep -q '^Help ' "$out/log.txt" || fail "the generator printed no contrast table"

for folder in Plates Report Backdrops; do
  [ -d "$out/$folder" ] || { fail "the generator wrote no $folder folder"; continue; }
  diff -r -q "$out/$folder" "$root/resources/$folder" || fail "resources/$folder differs from the generator's output"
done

for name in Dawn Meadow Ocean Dusk Night Desert Forest Aurora; do
  [ -f "$root/resources/Backdrops/$name.svg" ] || fail "no backdrop picture for $name"
done
for i in 0 1 2 3 4 5 6 7; do
  [ -f "$root/resources/Plates/Background$i.svg" ] || fail "fewer than eight plate colours (no Background$i)"
done

for svg in "$root"/resources/{Plates,Report,Backdrops}/*.svg; do
  head -c 300 "$svg" | grep -Eq '<svg[^>]* width="[0-9]+" height="[0-9]+"' || fail "$svg has no width and height"
  grep -Eq '<(text|filter|mask|pattern|style|image|use)[ >/]|class=|href' "$svg" && fail "$svg uses an element the reader cannot draw"
done

python3 - "$root/resources/Plates/Plates.json" <<'PY' || fail "Plates.json is not as expected"
import json, os, re, sys
data = json.load(open(sys.argv[1]))
folder = os.path.dirname(os.path.dirname(sys.argv[1]))
entries = data["backgrounds"] + [data["revealed"], data["help"]]
assert len(data["backgrounds"]) >= 8, "fewer than eight backgrounds"
for entry in entries:
    assert re.fullmatch(r"#[0-9A-F]{6}", entry["textColor"]), entry
    assert os.path.isfile(os.path.join(folder, entry["name"] + ".svg")), entry["name"]
PY

[ "$failures" -eq 0 ] && echo "the committed play pictures match their generator"
exit $((failures > 0))
