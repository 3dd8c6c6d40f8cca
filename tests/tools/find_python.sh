# Sourced by the picture checks: sets `python` to a python3 that has fontTools when one does (the
# regeneration needs it), else to any python3; fails the check when there is none.
python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null 2>&1; then
    [ -z "$python" ] && python=$candidate
    if "$candidate" -c 'import fontTools' 2>/dev/null; then python=$candidate; break; fi
  fi
done
[ -n "$python" ] || { echo "FAIL: no python3 to inspect the pictures"; exit 1; }
