#!/usr/bin/env python3
"""Pictures of the social screens for a look: a local lettrix-server holds a small community around
the player "Arda" — friends (one online, one asking for a life), a request sent, one received, a
requester blocked, a stranger and a player who blocked him, all with points of this week — and the
headless game pictures the social hub, the friend list with an open panel, the search results and
the global ranking in English and Turkish at the three layout sizes.

Usage: tools/social_screenshots.py OUT [build/bin folder]
"""

import base64
import hashlib
import itertools
import json
import os
import shutil
import sys
import subprocess
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import e2ekit  # noqa: E402
from e2ekit import Server, call, fail, login_as  # noqa: E402

OUT = os.path.abspath(sys.argv[1])
BIN = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "bin"))
SHOTS = os.path.join(ROOT, "tests", "scripts", "shots", "social")
os.environ["LETTRIX_SERVER"] = "none"
SIGNATURES = itertools.count(1)


def transact(url, cookie, kind, arguments):
    record = {"signature": f"shot{next(SIGNATURES)}", "type": kind, "dateUtc": int(time.time() * 1000), "arguments": arguments}
    answer, _ = call(url, "transaction", {"transactions": [record]}, cookie)
    if answer != [True]:
        fail(f"{kind} {arguments} was refused: {answer}")


class Member:
    """A player of the community, logged in by name and password through the server's own methods."""

    def __init__(self, url, name, points):
        self.url = url
        self.name = name
        password = base64.b64encode(hashlib.sha256(name.encode()).digest()).decode()
        identity = {"provider": "simple", "username": name.lower(), "password": password}
        payload, self.cookie = call(url, "login", {"createAccount": True, "identity": identity, "deviceInfo": {}})
        if payload.get("result") != "success":
            fail(f"{name} could not log in: {payload}")
        self.id = payload["userId"]
        transact(url, self.cookie, "UpdateDisplayName", {"displayName": name})
        # A won game this week: its gold counts as points.
        game = f"shotgame{self.id}"
        transact(url, self.cookie, "StartGame", {"gameId": game, "gameType": "ProGame"})
        transact(url, self.cookie, "EarnGold", {"gameId": game, "gold": points, "newGold": points})
        transact(url, self.cookie, "FinishGame", {"gameId": game, "won": True})

    def do(self, kind, arguments):
        transact(self.url, self.cookie, kind, arguments)

    def stay_online(self):
        """Keeps an event stream open, so that the player counts as online."""
        def hold():
            request = urllib.request.Request(self.url + "event", data=b"", method="POST",
                                             headers={"Cookie": self.cookie, "Content-Type": "text/plain"})
            try:
                with urllib.request.urlopen(request, timeout=600) as stream:
                    while stream.readline():
                        pass
            except Exception:  # the server stops at the end
                pass
        threading.Thread(target=hold, daemon=True).start()


def community(url, me_folder):
    me = login_as(url, me_folder)
    me_id = call(url, "profile", {}, me)[0]["user"]["id"]
    members = {name: Member(url, name, points) for name, points in
               (("Ann", 80), ("Ava", 60), ("Alex", 40), ("Amy", 30), ("Abe", 20), ("Ali", 70), ("Aylin", 50))}
    for name in ("Ann", "Ava"):
        members[name].do("SendFriendRequest", {"friendId": me_id})
        transact(url, me, "AcceptFriendRequest", {"friendId": members[name].id})
    members["Ava"].do("RequestLife", {})
    members["Ann"].do("DonateLife", {"friendId": me_id, "newLife": 4})
    transact(url, me, "SendFriendRequest", {"friendId": members["Alex"].id})
    members["Amy"].do("SendFriendRequest", {"friendId": me_id})
    members["Abe"].do("SendFriendRequest", {"friendId": me_id})
    transact(url, me, "BlockFriend", {"friendId": members["Abe"].id})
    transact(url, me, "SendFriendRequest", {"friendId": members["Aylin"].id})
    members["Aylin"].do("BlockFriend", {"friendId": me_id})
    members["Ann"].stay_online()


def set_language(folder, language):
    path = os.path.join(folder, "preferences.json")
    preferences = {}
    if os.path.exists(path):
        with open(path) as file:
            preferences = json.load(file)
    preferences.update({"TermsHasAccepted": "B:True", "Language": f"S:{language}"})
    os.makedirs(folder, exist_ok=True)
    with open(path, "w") as file:
        json.dump(preferences, file)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    game = os.path.join(BIN, "lettrix")
    server = Server(os.path.join(BIN, "lettrix-server"), os.path.join(OUT, "server"),
                    "--ranking-min-weekly-points", "0").start()
    me = os.path.join(OUT, "Arda")
    try:
        set_language(me, "en")
        e2ekit.run_game(game, SHOTS, me, server.url, "name.script", "--scene", "ProfileScene")
        community(server.url, me)
        for language in ("en", "tr"):
            set_language(me, language)
            for size in ("1080x1920", "720x1280", "1920x1080"):
                out = os.path.join(OUT, f"{language}-{size}")
                os.makedirs(out)
                command = e2ekit.game_command(game, SHOTS, me, server.url, "tour.script", "--scene", "SocialScene",
                                              "--window", size)
                with open(os.path.join(out, "game.log"), "w") as log:
                    if subprocess.run(command, cwd=out, stdout=log, stderr=subprocess.STDOUT, timeout=300).returncode:
                        fail(f"{language} {size}: the tour failed; see {out}/game.log")
                print(f"{language} {size}: pictures in {out}")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
