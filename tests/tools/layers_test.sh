#!/usr/bin/env bash
# Fails when an #include "x/..." in a layer folder (or in that layer's tests) names a layer above it.
# The order is the library stack; server/ sees base, protocol and puzzle only.
# Usage: layers_test.sh SOURCE_DIR
set -u
chain=(base protocol puzzle platform engine services frame net game chat screens app)

rank() {  # position of a layer in the chain, or nothing for a folder that is not a layer
  local i
  for i in "${!chain[@]}"; do [ "${chain[$i]}" = "$1" ] && { echo "$i"; return; }; done
}

# Prints one line per upward include under ROOT and answers how many there were (capped at 255).
check_tree() {
  local root=$1 count=0 layer dir file line target mine theirs allowed
  for layer in "${chain[@]}" server; do
    for dir in "$root/$layer" "$root/tests/$layer"; do
      [ -d "$dir" ] || continue
      while IFS=: read -r file line target; do
        theirs=$(rank "$target")
        [ -n "$theirs" ] || continue  # support/, system folders and the like
        if [ "$layer" = server ]; then
          case $target in base | protocol | puzzle) allowed=1 ;; *) allowed=0 ;; esac
        else
          mine=$(rank "$layer")
          allowed=$((theirs <= mine))
        fi
        if [ "$allowed" -eq 0 ]; then
          echo "${file#"$root"/}:$line: $layer includes $target/, which is above it"
          count=$((count + 1))
        fi
      done < <(grep -rnoE --include='*.h' --include='*.hpp' --include='*.cpp' \
                 '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' "$dir" |
               sed -E 's/^([^:]*):([0-9]+):.*"([A-Za-z0-9_]+)\/$/\1:\2:\3/')
    done
  done
  return $((count > 255 ? 255 : count))
}

# The check must notice what it is for: a tree with two upward includes and lawful ones around them.
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir -p "$fixture"/{puzzle,engine,services/scripted,server,tests/puzzle}
printf '#include "base/Task.h"\n#include "puzzle/Plate.h"\n#include <vector>\n' >"$fixture/puzzle/Ok.h"
printf '#include "engine/Stage.h"\n' >"$fixture/services/scripted/Ok.cpp"
printf '#include "support/TempFolder.h"\n#include "puzzle/Board.h"\n' >"$fixture/tests/puzzle/OkTests.cpp"
printf '#include "protocol/JsonPath.h"\n  #  include "frame/TavrinScene.h"\n' >"$fixture/engine/Up.cpp"
printf '#include "puzzle/Board.h"\n#include "net/TavrinService.h"\n' >"$fixture/server/Up.cpp"
found=$(check_tree "$fixture")
status=$?
expected="engine/Up.cpp:2: engine includes frame/, which is above it
server/Up.cpp:2: server includes net/, which is above it"
if [ "$status" -ne 2 ] || [ "$(sort <<<"$found")" != "$expected" ]; then
  echo "FAIL: the check itself is broken; on its fixture it answered $status and printed:"
  echo "$found"
  exit 1
fi

source_dir=${1:?usage: layers_test.sh SOURCE_DIR}
found=$(check_tree "$source_dir")
status=$?
if [ "$status" -ne 0 ]; then
  echo "$found"
  echo "FAIL: $status include(s) point up the stack (${chain[*]})"
  exit 1
fi
echo "every include points down the stack"
