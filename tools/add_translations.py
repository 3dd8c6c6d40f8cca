#!/usr/bin/env python3
"""Adds translations to resources/Localization.json, keeping its one-entry-per-line layout.

Usage: tools/add_translations.py FILE.json   (an array of {"en": ..., "tr": ...} objects)

An English key already in the table keeps its entry; a different translation for it is reported
and the run fails, so two screens never disagree on one text. Safe to run from several shells at
once (the table is locked while it is rewritten).
"""

import fcntl
import json
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "resources", "Localization.json")


def main():
    new = json.load(open(sys.argv[1], encoding="utf-8"))
    with open(os.path.join(tempfile.gettempdir(), "lettrix-localization.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        entries = json.load(open(TABLE, encoding="utf-8"))
        known = {e["en"]: e for e in entries}
        conflicts = 0
        for entry in new:
            if set(entry) != {"en", "tr"}:
                sys.exit(f"entry {entry!r} must have exactly 'en' and 'tr'")
            old = known.get(entry["en"])
            if old is None:
                entries.append(entry)
                known[entry["en"]] = entry
            elif old["tr"] != entry["tr"]:
                print(f"conflict for {entry['en']!r}: table has {old['tr']!r}, given {entry['tr']!r}")
                conflicts += 1
        lines = [json.dumps(e, ensure_ascii=False) for e in entries]
        tmp = TABLE + ".tmp"
        with open(tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write("[\n  " + ",\n  ".join(lines) + "\n]\n")
        os.replace(tmp, TABLE)
    sys.exit(1 if conflicts else 0)


if __name__ == "__main__":
    main()
