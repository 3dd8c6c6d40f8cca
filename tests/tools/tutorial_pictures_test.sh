#!/usr/bin/env bash
# Checks the committed how-to-play pictures, which tools/make_tutorial_pictures.sh makes from
# screenshots of the game's own screens:
# - thirteen per language folder, 00.png .. 12.png, each a PNG of the recipe's size and small enough;
# - each is the picture the generator recorded in sources.sha256, and the recipe, composer, scripts
#   and seeded profile it was made from are unchanged since;
# - with the program given (CTest passes its folder), the generator runs again into a scratch
#   folder: every script must reach its screens and every mark its control. Where a picture's fresh
#   screenshots hash as recorded, the fresh picture must equal the committed one byte for byte (the
#   composer is deterministic). Where the game's screens have changed since, the pictures are only
#   stale, not wrong: that is reported as a note, since any change to a menu's look would otherwise
#   fail this check.
# - the composer refuses bad input with a clear message.
# Usage: tutorial_pictures_test.sh [BIN]   (BIN holds lettrix and lettrix-tutorial-pictures)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
pictures=$root/resources/TutorialImages
bin=${1:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

. "$(dirname "$0")/find_python.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# compare.py PICTURES [FRESH]: the static checks and the record; with FRESH, the rerun comparison.
cat >"$scratch/compare.py" <<'EOF'
import hashlib, json, os, struct, sys

root, pictures = sys.argv[1], sys.argv[2]
fresh = sys.argv[3] if len(sys.argv) > 3 else None
recipe = json.load(open(os.path.join(root, "tools", "tutorial_pictures.json"), encoding="utf-8"))
limit = 150 * 1024
bad = 0

def fail(why):
    global bad
    print(f"FAIL: {why}")
    bad += 1

def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()

def record(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            value, _, name = line.rstrip("\n").partition("  ")
            entries[name] = value
    return entries

count = len(recipe["pictures"])
if count != 13:
    fail(f"the recipe holds {count} pictures, not 13")
names = [f"{i:02d}.png" for i in range(count)]
for lang in recipe["languages"]:
    folder = os.path.join(pictures, lang)
    if not os.path.isdir(folder):
        fail(f"{lang}: the folder is missing")
        continue
    present = sorted(os.listdir(folder))
    if present != names:
        fail(f"{lang} holds {present}, not {names[0]} .. {names[-1]}")
    for name in names:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            continue
        data = open(path, "rb").read()
        if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
            fail(f"{lang}/{name} is not a PNG")
            continue
        width, height = struct.unpack(">II", data[16:24])
        if (width, height) != (recipe["width"], recipe["height"]):
            fail(f"{lang}/{name} is {width}x{height}, not {recipe['width']}x{recipe['height']}")
        if len(data) > limit:
            fail(f"{lang}/{name} takes {len(data)} bytes, more than {limit}")

manifest = os.path.join(pictures, "sources.sha256")
if not os.path.isfile(manifest):
    fail("sources.sha256 is missing: run tools/make_tutorial_pictures.sh")
    sys.exit(1)
recorded = record(manifest)
for lang in recipe["languages"]:
    for name in names:
        path = os.path.join(pictures, lang, name)
        if os.path.isfile(path) and recorded.get(f"{lang}/{name}") != digest(path):
            fail(f"{lang}/{name} is not the picture the generator recorded")
inputs = ["tools/tutorial_pictures.json", "app/TutorialPicturesTool.cpp", "tests/scripts/tutorial/profile.json"]
inputs += sorted("tests/scripts/tutorial/" + n for n in os.listdir(os.path.join(root, "tests/scripts/tutorial"))
                 if n.endswith(".script"))
for name in inputs:
    if recorded.get(name) != digest(os.path.join(root, name)):
        fail(f"{name} changed since the pictures were made: run tools/make_tutorial_pictures.sh")
for lang in recipe["languages"]:
    for picture in recipe["pictures"]:
        for screen in picture["screens"]:
            if f"shots/{lang}/{screen['shot']}.png" not in recorded:
                fail(f"no screenshot '{screen['shot']}' ({lang}) is recorded")

if fresh:
    again = record(os.path.join(fresh, "sources.sha256"))
    stale = []
    for lang in recipe["languages"]:
        for i, picture in enumerate(recipe["pictures"]):
            shots = [f"shots/{lang}/{s['shot']}.png" for s in picture["screens"]]
            changed = [s for s in shots if again.get(s) != recorded.get(s)]
            if changed:
                stale.append(f"{lang}/{names[i]} ({', '.join(os.path.basename(s) for s in changed)})")
            elif again.get(f"{lang}/{names[i]}") != recorded.get(f"{lang}/{names[i]}"):
                fail(f"{lang}/{names[i]}: the same screenshots now give another picture")
    if stale:
        print("note: the game's screens changed since these pictures were made; run "
              "tools/make_tutorial_pictures.sh to refresh " + "; ".join(stale))
sys.exit(1 if bad else 0)
EOF

if [ -n "$bin" ]; then
  if SHOTS=$scratch/shots "$root/tools/make_tutorial_pictures.sh" "$scratch/fresh" "$bin" >"$scratch/run.txt" 2>&1; then
    "$python" "$scratch/compare.py" "$root" "$pictures" "$scratch/fresh" || failures=$((failures + 1))
  else
    cat "$scratch/run.txt"
    fail "tools/make_tutorial_pictures.sh failed"
    "$python" "$scratch/compare.py" "$root" "$pictures" || failures=$((failures + 1))
  fi

  # Bad input: a clear message and a failed run, never a crash or a half-written picture.
  composer=$bin/lettrix-tutorial-pictures
  expect_refusal() {
    local why=$1 recipe=$2 out
    printf '%s\n' "$recipe" >"$scratch/bad.json"
    rm -rf "$scratch/bad-out"
    out=$("$composer" --recipe "$scratch/bad.json" --shots "$scratch/shots" \
            --localization "$root/resources/Localization.json" --out "$scratch/bad-out" 2>&1)
    local rc=$?
    if [ "$rc" -ne 1 ]; then fail "composer on $why: exit $rc, not 1 ($out)"; return; fi
    case "$out" in *"$3"*) ;; *) fail "composer on $why: no clear message (got: $out)" ;; esac
    [ -z "$(find "$scratch/bad-out" -name '*.png' 2>/dev/null)" ] || fail "composer on $why: wrote a picture"
  }
  one='"title": "Block a Player", "steps": {"en": ["Tap."]}'
  expect_refusal "a missing screenshot" \
    '{"languages": ["en"], "pictures": [{'"$one"', "screens": [{"shot": "no-such-shot"}]}]}' "no-such-shot"
  expect_refusal "a control the script did not record" \
    '{"languages": ["en"], "pictures": [{'"$one"', "screens": [{"shot": "menu", "marks": [{"at": "nowhere"}]}]}]}' \
    "recorded no 'nowhere'"
  expect_refusal "steps too long for the picture" \
    '{"languages": ["en"], "pictures": [{"title": "Block a Player", "steps": {"en": ["'"$(printf 'word %.0s' $(seq 400))"'"]}, "screens": [{"shot": "menu"}]}]}' \
    "do not fit"
  expect_refusal "a title without a translation" \
    '{"languages": ["tr"], "pictures": [{"title": "No such key", "steps": {"tr": ["x"]}, "screens": [{"shot": "menu"}]}]}' \
    "no tr translation"
  expect_refusal "four screens" \
    '{"languages": ["en"], "pictures": [{'"$one"', "screens": [{"shot": "menu"}, {"shot": "menu"}, {"shot": "menu"}, {"shot": "menu"}]}]}' \
    "one to three screens"
  expect_refusal "a recipe that is not JSON" '{"languages": [' "make tutorial pictures"
else
  echo "note: no program folder given; the rerun was skipped"
  "$python" "$scratch/compare.py" "$root" "$pictures" || failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "tutorial pictures: all checks passed"
exit $((failures > 0))
