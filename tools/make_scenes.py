#!/usr/bin/env python3
"""Writes the menu screens' scene assets from their builders in tools/scenes/.

Each module there has build() returning the asset document; its name is the scene's name. Every run
writes the same bytes, so the committed files can be checked against this script.

Usage: tools/make_scenes.py [scenes folder [scene names...]]   (default: resources/scenes, all)
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import scenekit  # noqa: E402


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "resources", "scenes")
    os.makedirs(out, exist_ok=True)
    folder = os.path.join(HERE, "scenes")
    only = set(sys.argv[2:])
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".py") or file.startswith("_"):
            continue
        name = file[:-3]
        if only and name not in only:
            continue
        spec = importlib.util.spec_from_file_location(name, os.path.join(folder, file))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        with open(os.path.join(out, name + ".json"), "w", encoding="utf-8", newline="\n") as f:
            f.write(scenekit.dump(module.build()))
        print(name)


if __name__ == "__main__":
    main()
