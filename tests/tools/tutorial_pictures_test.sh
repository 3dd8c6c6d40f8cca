#!/usr/bin/env bash
# Checks the committed how-to-play pictures: thirteen per language folder, each an SVG with an explicit
# size that uses only what the game's SVG rasteriser draws (no <text>, no CSS, filters, masks or
# patterns), and, where fontTools is installed, that the generator reproduces them byte for byte.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
pictures=$root/resources/TutorialImages
generator=$root/tools/make_tutorial_pictures.py
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

. "$(dirname "$0")/find_python.sh"

for lang in en tr; do
  folder=$pictures/$lang
  [ -d "$folder" ] || { fail "$folder is missing"; continue; }
  count=$(find "$folder" -maxdepth 1 -type f | wc -l)
  [ "$count" -eq 13 ] || fail "$lang holds $count files, not 13"
  for i in $(seq -w 0 12); do
    [ -f "$folder/$i.svg" ] || fail "$lang/$i.svg is missing"
  done
done

# One pass over every file: parse it and report what the rasteriser could not draw.
"$python" - "$pictures" <<'EOF' || failures=$((failures + 1))
import glob, os, sys
import xml.etree.ElementTree as ET

drawn = {"svg", "defs", "g", "path", "rect", "circle", "ellipse", "line", "polyline", "polygon",
         "linearGradient", "radialGradient", "stop"}
refused_attributes = {"class", "style", "filter", "mask", "clip-path"}
bad = 0
files = sorted(glob.glob(os.path.join(sys.argv[1], "*", "*.svg")))
for name in files:
    short = os.path.relpath(name, sys.argv[1])
    try:
        root = ET.parse(name).getroot()
    except ET.ParseError as e:
        print(f"FAIL: {short} is not well-formed: {e}")
        bad += 1
        continue
    if root.tag != "{http://www.w3.org/2000/svg}svg":
        print(f"FAIL: {short}: root element is {root.tag}")
        bad += 1
    for key in ("width", "height"):
        value = root.get(key, "")
        if not value.replace(".", "", 1).isdigit() or float(value) <= 0:
            print(f"FAIL: {short}: no usable {key} attribute ({value!r})")
            bad += 1
    if root.get("height") and root.get("width") and float(root.get("height")) <= float(root.get("width")):
        print(f"FAIL: {short}: not portrait")
        bad += 1
    problems = set()
    for element in root.iter():
        tag = element.tag.split("}")[-1]
        if tag not in drawn:
            problems.add(f"<{tag}> is not drawn by the game")
        for attribute in element.attrib:
            if attribute in refused_attributes:
                problems.add(f"<{tag}> carries {attribute}")
    for problem in sorted(problems):
        print(f"FAIL: {short}: {problem}")
    bad += len(problems)
if not files:
    print("FAIL: no pictures found")
    bad += 1
sys.exit(1 if bad else 0)
EOF

if "$python" -c 'import fontTools' 2>/dev/null; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  if "$python" "$generator" "$out" >/dev/null; then
    diff -r "$pictures" "$out" >/dev/null || fail "a rerun of make_tutorial_pictures.py differs from resources/TutorialImages"
  else
    fail "make_tutorial_pictures.py failed"
  fi
else
  echo "note: fontTools not installed; the rerun comparison was skipped"
fi

[ "$failures" -eq 0 ] && echo "tutorial pictures: all checks passed"
exit $((failures > 0))
