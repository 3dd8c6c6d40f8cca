#!/usr/bin/env bash
# Every text the code or the game's scenes localise has a row in English and Turkish
# (tools/check_localization.py). The check first tries itself on a small tree with known faults.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
check="$root/tools/check_localization.py"
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir -p "$fixture"/{screens,engine,resources/scenes}
cat >"$fixture/screens/A.cpp" <<'CPP'
#include "frame/TavrinLocalizer.h"
// Localize("In a comment")
void A::OnLocalize() {
    Put(TavrinLocalizer::Localize("Known"));
    Put(TavrinLocalizer::Localize(flag ? "Yes" : "Missing One"));
    Put(base::Format(TavrinLocalizer::Localize("Adjacent "
                                               "Join"), 3));
    Put(TavrinLocalizer::Localize(name));
    manager.Localize();
    Put(Localize("{0} Golds"));
}
static std::string Localize(std::string_view text);
CPP
cat >"$fixture/engine/DisplayAdPresenter.cpp" <<'CPP'
std::string DisplayAdPresenter::L(std::string_view text) const { return text; }
void F() { Label(L("Ad Title"), "Not a key"); }
CPP
cat >"$fixture/resources/Localization.json" <<'JSON'
[
  {"en": "Known", "tr": "Bilinen"},
  {"en": "Yes", "tr": "Evet"},
  {"en": "Adjacent Join", "tr": ""},
  {"en": "{0} Golds", "tr": "Altın"}
]
JSON
echo '{"scenes": ["S"]}' >"$fixture/resources/scenes/SceneSet.json"
cat >"$fixture/resources/scenes/S.json" <<'JSON'
{"root": {"name": "S", "children": [
  {"name": "Tile", "components": [{"type": "Text", "text": "L"}]},
  {"name": "Clock", "components": [{"type": "Text", "text": "00:05"}]},
  {"name": "Title", "components": [{"type": "Text", "text": "Known"}]},
  {"name": "Name", "components": [{"type": "InputField", "placeholder": "Your name"}]}]}}
JSON
expected="screens/A.cpp:8: a text built at run time goes to Localize(name); list where its texts come from in RUN_TIME of tools/check_localization.py
resources/Localization.json: row 4: '{0} Golds' and its tr text 'Altın' differ in their {N} placeholders
missing translation: 'Ad Title' (no row) used at engine/DisplayAdPresenter.cpp:2
missing translation: 'Adjacent Join' (no Turkish) used at screens/A.cpp:6
missing translation: 'Missing One' (no row) used at screens/A.cpp:5
missing translation: 'Your name' (no row) used at resources/scenes/S.json: S/Name InputField.placeholder
FAIL: 6 localisation fault(s)"
found=$(python3 "$check" "$fixture")
status=$?
if [ "$status" -ne 1 ] || [ "$found" != "$expected" ]; then
  echo "FAIL: the check itself is broken; on its fixture it answered $status and printed:"
  echo "$found"
  exit 1
fi

python3 "$check" "$root"
