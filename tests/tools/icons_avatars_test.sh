#!/usr/bin/env bash
# Re-draws the interface icons and the profile pictures into a scratch folder and checks that the
# committed files are exactly what the generators write (no file changed, missing or extra), that
# every named picture exists at its size, and that none uses what the picture reader cannot draw.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for script in make_icons.py make_avatars.py; do
  python3 "$root/tools/$script" "$out" >"$out/log.txt" 2>&1 \
    || { cat "$out/log.txt"; fail "$script stopped with an error"; }
done

for folder in UI/Icons Avatar; do
  [ -d "$out/$folder" ] || { fail "the generators wrote no $folder folder"; continue; }
  diff -r -q "$out/$folder" "$root/resources/$folder" || fail "resources/$folder differs from its generator's output"
done

# name and the square size it must state
expect() {
  local file=$1 size=$2
  [ -f "$file" ] || { fail "missing $file"; return; }
  head -c 300 "$file" | grep -Eq "<svg[^>]* width=\"$size\" height=\"$size\"" || fail "$file is not $size x $size"
}
for name in Settings Profile Play Versus Social Shop Help WatchAd Back Edit Check Close Trophy Bot \
            Friends Globe Book Sound Music Palette Rotate Bell Language Picture Megaphone Terminal \
            Target Link Star Lock Heart Coin; do
  expect "$root/resources/UI/Icons/$name.svg" 128
done
expect "$root/resources/UI/Icons/Question.svg" 256
expect "$root/resources/UI/Icons/CoinGlow.svg" 256
expect "$root/resources/UI/Icons/Badge.svg" 64
for name in Owl Fox Cat Panda Penguin Lion Tiger Bear Rabbit Frog Koala Dragon; do
  expect "$root/resources/Avatar/$name.svg" 256
done

# Tintable icons must be white only, so that a tint shows its own colour.
for svg in "$root"/resources/UI/Icons/*.svg; do
  case $(basename "$svg" .svg) in Question|Heart|Coin|CoinGlow|Badge) continue ;; esac
  grep -Eo '(fill|stroke|stop-color)="#[0-9A-Fa-f]{6}"' "$svg" | grep -vq '#FFFFFF' \
    && fail "$svg is drawn in a colour other than white"
done

for svg in "$root"/resources/UI/Icons/*.svg "$root"/resources/Avatar/*.svg; do
  head -c 300 "$svg" | grep -Eq '<svg[^>]* width="[0-9]+" height="[0-9]+"' || fail "$svg has no width and height"
  grep -Eq '<(text|filter|mask|pattern|style|image|use)[ >/]|class=|href' "$svg" && fail "$svg uses an element the reader cannot draw"
  grep -Eq '<(linear|radial)Gradient[^>]* (x1|y1|x2|y2|cx|cy|r|fx|fy)="[-0-9.]+"' "$svg" \
    && fail "$svg has a gradient coordinate that is not a percentage"
done

[ "$failures" -eq 0 ] && echo "the committed icons and avatars match their generators"
exit $((failures > 0))
