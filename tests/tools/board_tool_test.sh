#!/usr/bin/env bash
# Plays and prints boards with lettrix-board and checks what a developer relies on:
# every solo style is won at a low and a high level and the profile's level rises by one per win;
# enough misses lose and leave the level alone; a data folder in use is refused; the same seed prints
# byte-identical JSON; a board's code prints the same board again, a daily board is fixed per date and
# dictionary, and a bad code or date is refused with exit status 2.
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

# Codes: a printed board's code prints that very board again, in any case and without dashes; the JSON
# carries the same code. A daily board is the same every run and is what its code names.
for args in "--dict English --style Casual --level 700 --seed 123456" "--dict Names --style Pro --level 3102 --seed -2147483648" \
            "--dict Turkish --style Practice --level 0 --seed 2147483647"; do
  # shellcheck disable=SC2086
  a=$("$board" $args) || { fail "$args: exit status $?"; continue; }
  code=$(sed -n 's/^code //p' <<<"$a")
  [[ $code =~ ^[0-9A-Z]{4}-[0-9A-Z]{5}-[0-9A-Z]{4}$ ]] || { fail "$args: no code line in: $(head -3 <<<"$a")"; continue; }
  b=$("$board" --code "$code") || fail "--code $code: exit status $?"
  [ "$a" == "$b" ] || fail "--code $code printed another board than $args"
  c=$("$board" --code "$(tr -d - <<<"$code" | tr A-Z a-z)") || fail "--code in lower case: exit status $?"
  [ "$a" == "$c" ] || fail "the lower-case code without dashes printed another board"
  # shellcheck disable=SC2086
  grep -q "\"code\": \"$code\"" <<<"$("$board" $args --json)" || fail "$args: JSON lacks the code $code"
done

a=$("$board" --daily 2028-02-29 --dict French --json) || fail "--daily: exit status $?"
b=$("$board" --daily 2028-02-29 --dict French --json) || fail "--daily: exit status $?"
[ "$a" == "$b" ] || fail "the daily board printed differently twice"
grep -q '"style": "Casual"' <<<"$a" || fail "the daily board is not Casual"
code=$(sed -n 's/^ *"code": "\(.*\)",$/\1/p' <<<"$a")
[ "$a" == "$("$board" --code "$code" --json)" ] || fail "the daily board's code $code printed another board"
[ "$a" != "$("$board" --daily 2028-03-01 --dict French --json)" ] || fail "the next day printed the same daily board"
[ "$a" != "$("$board" --daily 2028-02-29 --dict Dutch --json)" ] || fail "another dictionary printed the same daily board"

# What names no board: exit status 2 and the reason on stderr, nothing on stdout.
expect_refusal() {  # reason, arguments...
  local reason=$1 out err status
  shift
  err=$(mktemp)
  out=$("$board" "$@" 2>"$err")
  status=$?
  [ "$status" -eq 2 ] || fail "$* exited with $status, not 2"
  [ -z "$out" ] || fail "$* printed a board"
  grep -qF "$reason" "$err" || fail "$*: no clear message ($reason) in: $(cat "$err")"
  rm -f "$err"
}
good=$("$board" --dict English --style Casual --level 700 --seed 123456 | sed -n 's/^code //p')
last=${good: -1}
[ "$last" == 0 ] && other=1 || other=0
expect_refusal "fails its check" --code "${good%?}$other"
swapped=${good:1:1}${good:0:1}${good:2}
[ "$swapped" == "$good" ] || expect_refusal "fails its check" --code "$swapped"
expect_refusal "has 13 characters" --code "${good}7"
expect_refusal "'U' at position 1 is not a code character" --code "U${good:1}"
expect_refusal "the code is empty" --code ""
expect_refusal "'2027-02-29' is not a real date" --daily 2027-02-29
expect_refusal "is not a date of the form YYYY-MM-DD" --daily 29.02.2028
"$board" --code "$good" --seed 5 >/dev/null 2>&1 && fail "--code with --seed was accepted"
"$board" --daily 2028-02-29 --style Pro >/dev/null 2>&1 && fail "--daily with --style was accepted"

"$board" --style Nope --seed 1 >/dev/null 2>&1 && fail "an unknown style was accepted"
"$board" --dict Klingon --seed 1 >/dev/null 2>&1 && fail "an unknown dictionary was accepted"
"$board" --level 99999 --seed 1 >/dev/null 2>&1 && fail "a level beyond the maximum was accepted"

[ "$failures" -eq 0 ] && echo "all board tool checks passed"
exit $((failures > 0))
