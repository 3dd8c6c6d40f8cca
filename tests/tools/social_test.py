#!/usr/bin/env python3
"""Friends between two players end to end: a real lettrix-server on a free loopback port and two
headless games, each driven by its own scripts, meeting through the server.

0. Two first starts make two accounts with names.
1. Ada finds Bob by name and sends a request; Bob sees the badge and accepts.
2. Ada sees Bob as a friend and online, and gifts him a life (his lives go up by one on the server).
3. Bob asks for lives; Ada's row for him shows it.
4. Ada challenges Bob from her friend list; Bob accepts and the match starts.
5. Bob removes Ada, Ada asks again by Bob's public id, Bob blocks her: her request and her challenge
   are refused by the server.
6. Both appear in the global ranking.
7. Ada links a Facebook account on her profile; Cem, a new device, signs in with the same Facebook
   account and is switched to Ada's account.

Usage: social_test.py GAME SERVER SCRIPTS_DIR WORK_DIR
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import time
import urllib.request

import e2ekit
from e2ekit import Server, call, expect, fail, login_as

GAME, SERVER, SCRIPTS, WORK = sys.argv[1:5]
FACEBOOK_APP = "lettrix-test-app"
FACEBOOK_USER = "10203040506070"


class Player(e2ekit.Player):
    def __init__(self, name):
        super().__init__(name, GAME, SCRIPTS, WORK)

    def relation(self, server, other):
        """This player's side of the relation with `other`, as the server keeps it (None: none)."""
        for entry in self.server(server)["friends"]:
            if entry["id"] == other.user_id():
                return entry["status"]
        return None


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def facebook_keys():
    """A key pair of the test's own: the server trusts its public half for Facebook tokens."""
    key = os.path.join(WORK, "facebook-key.pem")
    public = os.path.join(WORK, "facebook-public.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-out", public], check=True, capture_output=True)
    return key, public


def facebook_token(key, subject):
    """A Facebook identity token for `subject`, signed with `key` (RS256)."""
    header = b64url(json.dumps({"alg": "RS256", "typ": "JWT"}).encode())
    now = int(time.time())
    claims = {"iss": "https://www.facebook.com", "aud": FACEBOOK_APP, "sub": subject, "iat": now, "exp": now + 3600}
    signed = header + "." + b64url(json.dumps(claims).encode())
    signature = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key], input=signed.encode(),
                               check=True, capture_output=True).stdout
    return signed + "." + b64url(signature)


def first_start(server, player):
    player.run(server, "match-first-start.script", {"NAME": player.name}, "--scene", "ProfileScene")


def room_snapshot(server, room_id, cookie):
    """The room as its first "S" line on a listen stream shows it."""
    request = urllib.request.Request(f"{server.url}room/{room_id}?listen", headers={"Cookie": cookie})
    with urllib.request.urlopen(request, timeout=10) as stream:
        while True:
            line = stream.readline().decode().strip()
            if not line:
                continue
            if not line.startswith("S") or "|" not in line:
                fail(f"the room stream began with {line!r}")
            return json.loads(line.split("|", 1)[1])


def facebook(server, ada, cem, key):
    token = facebook_token(key, FACEBOOK_USER)
    values = {"FACEBOOK_USER": FACEBOOK_USER, "TOKEN": token, "TAVRIN_ID": ada.tavrin_id()}
    ada.run(server, "social-facebook-link.script", values, "--scene", "ProfileScene")
    expect("Ada's Facebook id on the server", ada.server(server)["user"]["facebookUserId"], FACEBOOK_USER)
    first_start(server, cem)
    cem_account = cem.user_id()
    cem.run(server, "social-facebook-unavailable.script", values, "--scene", "ProfileScene")
    cem.run(server, "social-facebook-switch.script", values, "--scene", "ProfileScene")
    expect("the account on Cem's device after the switch", cem.user_id(), ada.user_id())
    expect("Cem's own account kept apart", cem_account != ada.user_id(), True)


def friends(server, ada, bob):
    ada_values = {"NAME": ada.name, "RIVAL": bob.name, "RIVAL_ID": bob.tavrin_id()}
    bob_values = {"NAME": bob.name, "RIVAL": ada.name, "RIVAL_ID": ada.tavrin_id()}

    ada.run(server, "social-find-and-ask.script", ada_values, "--scene", "SocialScene")
    expect("the relation after the request (Ada, Bob)", (ada.relation(server, bob), bob.relation(server, ada)),
           ("R", "T"))

    bob.run(server, "social-accept.script", bob_values)
    expect("the relation after the answer (Ada, Bob)", (ada.relation(server, bob), bob.relation(server, ada)),
           ("F", "F"))
    lives = bob.server(server)["user"]["life"]

    # Bob waits online at the main menu while Ada gives him a life and challenges him.
    bob.start(server, "social-challenged.script", bob_values)
    e2ekit.wait_online(server, ada, bob)
    ada.run(server, "social-gift-and-challenge.script", ada_values, "--scene", "FriendsScene")
    bob.finish()
    expect("Bob's lives after Ada's gift", bob.server(server)["user"]["life"], lives + 1)
    entry = next(e for e in bob.server(server)["friends"] if e["id"] == ada.user_id())
    expect("the lives Ada gave Bob, on his entry for her", entry["donatedLifeToUser"], 1)

    bob.run(server, "social-remove.script", bob_values, "--scene", "FriendsScene")
    expect("the relation after the removal (Ada, Bob)", (ada.relation(server, bob), bob.relation(server, ada)),
           (None, None))
    ada.run(server, "social-ask-by-id.script", ada_values, "--scene", "SocialScene")
    expect("the relation after the request by id (Ada, Bob)",
           (ada.relation(server, bob), bob.relation(server, ada)), ("R", "T"))
    bob.run(server, "social-block.script", bob_values, "--scene", "FriendsScene")
    expect("the relation after the block (Ada, Bob)", (ada.relation(server, bob), bob.relation(server, ada)),
           ("B2", "B1"))

    # Blocked: the server refuses her request and keeps her challenge from him.
    now = int(time.time() * 1000)
    records = [{"signature": "wellFormed1", "type": "UpdateLanguage", "dateUtc": now, "arguments": {"language": "en"}},
               {"signature": "blockedRequest1", "type": "SendFriendRequest", "dateUtc": now,
                "arguments": {"friendId": bob.user_id()}}]
    answer, _ = call(server.url, "transaction", {"transactions": records}, login_as(server.url, ada.folder))
    expect("the server's answers to a record beside a blocked player's request", answer, [True, False])
    ada.run(server, "social-blocked.script", ada_values, "--scene", "SocialScene")
    cookie = login_as(server.url, ada.folder)
    created, _ = call(server.url, "createPrivateGame", {"allowedUserIds": [bob.user_id()], "isFriendGame": False},
                      cookie)
    expect("a room made for a player who blocked its maker is declined from the start",
           room_snapshot(server, created["roomId"], cookie).get("isDeclined"), True)
    call(server.url, "leaveGame", {"roomId": created["roomId"]}, cookie)
    ada.run(server, "match-challenger-declined.script", ada_values, "--scene", "MatchScene", "--arg",
            f"UserId={bob.user_id()}")
    expect("the relation at the end (Ada, Bob)", (ada.relation(server, bob), bob.relation(server, ada)),
           ("B2", "B1"))

    ada.run(server, "social-ranking.script", ada_values, "--scene", "GlobalRankListScene")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    key, public = facebook_keys()
    server = Server(SERVER, os.path.join(WORK, "server"), "--facebook-keys", public, "--facebook-app-id",
                    FACEBOOK_APP, "--ranking-min-weekly-points", "0").start()
    ada, bob, cem = Player("Ada"), Player("Bob"), Player("Cem")
    try:
        first_start(server, ada)
        first_start(server, bob)
        expect("two accounts", ada.user_id() != bob.user_id(), True)
        friends(server, ada, bob)
        facebook(server, ada, cem, key)
    finally:
        server.stop()
    print("PASS: friends end to end")


if __name__ == "__main__":
    main()
