#!/usr/bin/env python3
"""Pictures of a match for a look: two headless games on a local lettrix-server play an open match
in English and Turkish at the three layout sizes; the winner pictures the waiting screen, the match
with the rival's counters and its report, the loser its report.

Usage: tools/match_screenshots.py OUT [build/bin folder]
"""

import json
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import e2ekit  # noqa: E402
from e2ekit import Server, call, fail, login_as  # noqa: E402

OUT = os.path.abspath(sys.argv[1])
BIN = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "bin"))
SHOTS = os.path.join(ROOT, "tests", "scripts", "shots", "match")
os.environ["LETTRIX_SERVER"] = "none"


def prepare(folder, language):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "preferences.json"), "w") as file:
        json.dump({"TermsHasAccepted": "B:True", "Language": f"S:{language}"}, file)


def name_script(folder, name):
    path = os.path.join(folder, "name.script")
    with open(path, "w") as file:
        file.write(f'wait-for-scene ProfileScene 10\nwait-online 60\ntap "@OnNameEditClick"\ntype "{name}"\nkey Return\nwait 0.5\nwait-synced 60\n')
    return path


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    game = os.path.join(BIN, "lettrix")
    server = Server(os.path.join(BIN, "lettrix-server"), os.path.join(OUT, "server")).start()
    try:
        for language in ("en", "tr"):
            for size in ("1080x1920", "720x1280", "1920x1080"):
                out = os.path.join(OUT, f"{language}-{size}")
                folders = {name: os.path.join(out, name) for name in ("Ada", "Bob")}
                for name, folder in folders.items():
                    prepare(folder, language)
                    e2ekit.run_game(game, SHOTS, folder, server.url, name_script(folder, name), "--scene", "ProfileScene")
                leader = e2ekit.game_command(game, SHOTS, folders["Ada"], server.url, "leader.script",
                                             "--scene", "MatchScene", "--window", size)
                follower = e2ekit.game_command(game, SHOTS, folders["Bob"], server.url, "follower.script",
                                               "--scene", "MatchScene", "--window", size)
                first = subprocess.Popen(leader, cwd=out, stdout=open(os.path.join(out, "leader.log"), "w"),
                                         stderr=subprocess.STDOUT)
                cookie = login_as(server.url, folders["Bob"])
                for _ in range(450):
                    found, _ = call(server.url, "searchPublicGame", {}, cookie)
                    if found.get("result") == "success":
                        break
                    time.sleep(0.2)
                time.sleep(2)  # the waiting screen's picture first
                second = subprocess.Popen(follower, cwd=out, stdout=open(os.path.join(out, "follower.log"), "w"),
                                          stderr=subprocess.STDOUT)
                if first.wait(300) != 0 or second.wait(300) != 0:
                    fail(f"{language} {size}: a side failed; see {out}/*.log")
                print(f"{language} {size}: pictures in {out}")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
