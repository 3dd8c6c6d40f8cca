#!/usr/bin/env bash
# Checks the committed house advertisements: every folder holds at least two pictures per language
# with the same names in each language, each states its size (banners 1080 x 160, full-screen cards
# 900 x 1500) and uses only what the game's SVG rasteriser draws, and, where fontTools is installed,
# the generator rewrites them byte for byte (no file changed, missing or extra).
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
ads=$root/resources/Ads
generator=$root/tools/make_house_ads.py
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

. "$(dirname "$0")/find_python.sh"

# folder, width and height its pictures must state
for entry in "BannerAds 1080 160" "InterstitialAds 900 1500"; do
  read -r folder width height <<<"$entry"
  for lang in en tr; do
    dir=$ads/$folder/$lang
    [ -d "$dir" ] || { fail "$folder/$lang is missing"; continue; }
    count=$(find "$dir" -maxdepth 1 -type f -name '*.svg' | wc -l)
    [ "$count" -ge 2 ] || fail "$folder/$lang holds $count pictures, fewer than two"
    for svg in "$dir"/*.svg; do
      [ -f "$svg" ] || continue
      head -c 300 "$svg" | grep -Eq "<svg[^>]* width=\"$width\" height=\"$height\" viewBox=\"0 0 $width $height\"" \
        || fail "$folder/$lang/$(basename "$svg") is not $width x $height"
    done
  done
  [ -d "$ads/$folder/en" ] && [ -d "$ads/$folder/tr" ] \
    && { diff <(ls "$ads/$folder/en") <(ls "$ads/$folder/tr") >/dev/null || fail "$folder: en and tr hold different names"; }
done

# One pass over every file: parse it and report what the rasteriser could not draw.
"$python" - "$ads" <<'EOF' || failures=$((failures + 1))
import glob, os, re, sys
import xml.etree.ElementTree as ET

drawn = {"svg", "defs", "g", "path", "rect", "circle", "ellipse", "line", "polyline", "polygon",
         "linearGradient", "radialGradient", "stop"}
refused_attributes = {"class", "style", "filter", "mask", "clip-path"}
bad = 0
files = sorted(glob.glob(os.path.join(sys.argv[1], "*", "*", "*.svg")))
for name in files:
    short = os.path.relpath(name, sys.argv[1])
    try:
        root = ET.parse(name).getroot()
    except ET.ParseError as e:
        print(f"FAIL: {short} is not well-formed: {e}")
        bad += 1
        continue
    problems = set()
    ids = set()
    for element in root.iter():
        tag = element.tag.split("}")[-1]
        if tag not in drawn:
            problems.add(f"<{tag}> is not drawn by the game")
        for attribute, value in element.attrib.items():
            if attribute in refused_attributes or "href" in attribute:
                problems.add(f"<{tag}> carries {attribute}")
            if tag.endswith("Gradient") and attribute in ("x1", "y1", "x2", "y2", "cx", "cy", "r", "fx", "fy") \
                    and not value.endswith("%"):
                problems.add(f"<{tag}> has a coordinate that is not a percentage")
        if "id" in element.attrib:
            ids.add(element.attrib["id"])
    with open(name, encoding="utf-8") as f:
        for ref in re.findall(r"url\(#([^)]+)\)", f.read()):
            if ref not in ids:
                problems.add(f"refers to a missing gradient {ref}")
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
  if "$python" "$generator" "$out" >"$out/log.txt" 2>&1; then
    diff -r -q "$out/Ads" "$ads" || fail "resources/Ads differs from what make_house_ads.py writes"
  else
    cat "$out/log.txt"
    fail "make_house_ads.py stopped with an error"
  fi
else
  echo "note: fontTools not installed; the rerun comparison was skipped"
fi

[ "$failures" -eq 0 ] && echo "house advertisements: all checks passed"
exit $((failures > 0))
