#!/usr/bin/env bash
# Regenerates resources/TutorialImages/<lang>/00.png .. 12.png, the how-to-play pictures, from the
# game's own screens: the UI scripts under tests/scripts/tutorial/ drive the game headless and
# offline in each language (1080x1920, a fresh data folder per run) and take the screenshots
# together with the on-screen bounds of the controls to point at; lettrix-tutorial-pictures then
# lays them out with the taps, highlights and numbered steps of tools/tutorial_pictures.json.
#
# Beside the pictures it writes sources.sha256: the hashes of everything a picture is made from
# (recipe, composer source, scripts, seeded profile, each screenshot) and of every picture. The
# composer is deterministic, so the same screenshots always give the same bytes; the screenshots
# themselves are the game's, and change whenever a screen's look does. tests/tools/
# tutorial_pictures_test.sh relies on this record.
#
# Usage: tools/make_tutorial_pictures.sh [OUT] [BIN]
#   OUT  where to write <lang>/NN.png and sources.sha256 (default: resources/TutorialImages)
#   BIN  the folder holding lettrix and lettrix-tutorial-pictures (default: build/bin)
# Keep SHOTS=DIR in the environment to keep the screenshots there for a look.
set -eu
# Pictures are taken on the local profile: no run goes near a game server.
export LETTRIX_SERVER=none
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/resources/TutorialImages}
bin=$(realpath "${2:-$root/build/bin}")
for program in lettrix lettrix-tutorial-pictures; do
  [ -x "$bin/$program" ] || { echo "make_tutorial_pictures: $bin/$program is missing; build it first" >&2; exit 1; }
done
scripts=$root/tests/scripts/tutorial
recipe=$root/tools/tutorial_pictures.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots=${SHOTS:-$work/shots}
mkdir -p "$out" "$shots"
out=$(realpath "$out")
shots=$(realpath "$shots")

# run LANG SESSION START_LANGUAGE [PROFILE]: one UI script on a fresh data folder.
run() {
  local lang=$1 session=$2 start=$3 profile=${4:-} data=$work/data-$1-$2
  mkdir -p "$data" "$shots/$lang"
  # The word list of the language the run starts in (English 1, Turkish 9).
  local dictionary=1
  [ "$start" = tr ] && dictionary=9
  printf '{\n  "TermsHasAccepted": "B:True",\n  "WantsToShowAds": "B:False",\n  "ShowTutorial": "I:-1",\n  "Language": "S:%s",\n  "Dictionary": "I:%s"\n}\n' \
    "$start" "$dictionary" >"$data/preferences.json"
  [ -n "$profile" ] && cp "$profile" "$data/Profile.json"
  if ! (cd "$shots/$lang" && "$bin/lettrix" --headless --offline --window 1080x1920 --data-dir "$data" \
          --script "$scripts/$session.script" >"$work/log-$lang-$session.txt" 2>&1); then
    echo "make_tutorial_pictures: the $session script failed in $lang:" >&2
    tail -5 "$work/log-$lang-$session.txt" >&2
    exit 1
  fi
}

for lang in en tr; do
  rm -rf "${shots:?}/$lang"
  other=tr
  [ "$lang" = tr ] && other=en
  run "$lang" language "$other"
  run "$lang" play "$lang"
  run "$lang" menus "$lang" "$scripts/profile.json"
done

# Composed aside first, so a failure leaves the pictures in OUT as they were.
"$bin/lettrix-tutorial-pictures" --recipe "$recipe" --shots "$shots" \
  --localization "$root/resources/Localization.json" --out "$work/pictures" >/dev/null
for lang in en tr; do
  mkdir -p "$out/$lang"
  rm -f "$out/$lang"/*.png "$out/$lang"/*.svg
  cp "$work/pictures/$lang"/*.png "$out/$lang/"
done

# The record: inputs by their path in the repository, screenshots as shots/<lang>/<name>, pictures
# as <lang>/NN.png.
{
  (cd "$root" && sha256sum tools/tutorial_pictures.json app/TutorialPicturesTool.cpp \
     tests/scripts/tutorial/*.script tests/scripts/tutorial/profile.json)
  (cd "$shots/.." && sha256sum "$(basename "$shots")"/*/*.png | sed "s#  $(basename "$shots")/#  shots/#")
  (cd "$out" && sha256sum en/*.png tr/*.png)
} >"$out/sources.sha256"
echo "tutorial pictures: $(ls "$out"/en/*.png | wc -l) per language in $out"
