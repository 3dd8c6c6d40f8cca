#!/usr/bin/env bash
# Plays and prints boards with lettrix-board and checks what a developer relies on:
# every solo style is won at a low and a high level and the profile's level rises by one per win;
# enough misses lose and leave the level alone; a data folder in use is refused; the same seed prints
# byte-identical JSON.
set -u
board=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for style in Practice Casual Paced Veteran Pro; do
  for level in 0 3000; do
    out=$("$board" --dict English --style "$style" --level "$level" --seed 42 --play --data-dir "$data" 2>&1) \
      || { fail "$style level $level: exit status $?"; echo "$out"; continue; }
    outcome=$(grep '^outcome:' <<<"$out")
    [[ $outcome == "outcome: won,"* ]] || fail "$style level $level did not win: $outcome"
    if [[ $outcome =~ level\ ([0-9]+)\ -\>\ ([0-9]+) ]]; then
      before=${BASH_REMATCH[1]} after=${BASH_REMATCH[2]}
      [ "$after" -eq $((before + 1)) ] || fail "$style level $level: profile level $before -> $after"
    else
      fail "$style level $level: no level line in: $outcome"
    fi
  done
done

out=$("$board" --dict English --style Casual --seed 7 --play --miss 50 --data-dir "$data" 2>&1)
outcome=$(grep '^outcome:' <<<"$out")
[[ $outcome == "outcome: lost,"* ]] || fail "fifty misses did not lose: $outcome"
[[ $outcome =~ level\ ([0-9]+)\ -\>\ ([0-9]+) ]] && [ "${BASH_REMATCH[1]}" -eq "${BASH_REMATCH[2]}" ] \
  || fail "a lost game changed the level: $outcome"
[[ $outcome == *"gold earned 0,"* ]] || fail "a lost game earned gold: $outcome"

# The data folder in use by another program (flock(1) holds the same lock the game takes): refused,
# and the profile left as it was.
before=$(cat "$data/Profile.json")
out=$(flock "$data/Lettrix.lock" "$board" --dict English --style Casual --seed 7 --play --data-dir "$data" 2>&1) \
  && fail "a play on a data folder in use was accepted"
grep -q "already using the data folder" <<<"$out" || fail "no clear refusal on a folder in use: $out"
[ "$before" == "$(cat "$data/Profile.json")" ] || fail "a refused play changed the profile"

for style in Practice Pro; do
  a=$("$board" --dict Turkish --style "$style" --level 120 --seed -5 --colors 4 --json) || fail "json run failed"
  b=$("$board" --dict Turkish --style "$style" --level 120 --seed -5 --colors 4 --json) || fail "json run failed"
  [ "$a" == "$b" ] || fail "$style: the same seed printed different JSON"
  grep -q '"wordCountActual"' <<<"$a" || fail "$style: JSON lacks wordCountActual"
done

# Boards pinned byte for byte: a change in the order of random draws shows here.
golden=$(dirname "$0")/golden
"$board" --dict English --style Casual --level 700 --seed 123456 --json | cmp -s - "$golden/English-Casual-700-123456.json" \
  || fail "the Casual board of seed 123456 changed"
"$board" --dict English --style Pro --level 3000 --seed -77 --json | cmp -s - "$golden/English-Pro-3000--77.json" \
  || fail "the Pro board of seed -77 changed"

"$board" --style Nope --seed 1 >/dev/null 2>&1 && fail "an unknown style was accepted"
"$board" --dict Klingon --seed 1 >/dev/null 2>&1 && fail "an unknown dictionary was accepted"
"$board" --level 99999 --seed 1 >/dev/null 2>&1 && fail "a level beyond the maximum was accepted"

[ "$failures" -eq 0 ] && echo "all board tool checks passed"
exit $((failures > 0))
