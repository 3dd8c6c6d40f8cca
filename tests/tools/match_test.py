#!/usr/bin/env python3
"""Matches between two players end to end: a real lettrix-server on a free loopback port and two
headless games, each driven by its own script, racing each other through the server's rooms.

0. Two first starts make two accounts with names.
1. An open match played to its end: one side misses three times, the other finds every word.
2. A challenge sent to one player, the invitation accepted and the match played.
3. A challenge declined: the challenger is told the friend is not available.
4. A rival who quits after three catches: the other side wins early, with 10 gold.
5. The server ending every open stream again and again mid-match: both sides reconnect and finish.
Every report is checked by its script; the gold is checked on the server.

Usage: match_test.py GAME SERVER SCRIPTS_DIR WORK_DIR
"""

import os
import shutil
import signal
import sys
import time

import e2ekit
from e2ekit import Server, call, expect, fail, login_as

GAME, SERVER, SCRIPTS, WORK = sys.argv[1:5]


class Player(e2ekit.Player):
    def __init__(self, name):
        super().__init__(name, GAME, SCRIPTS, WORK)

    def start(self, server, script, *extra):
        return super().start(server, script, None, *extra)

    def gold(self, server):
        return self.server(server)["user"]["gold"]


def first_start(server, player):
    e2ekit.Player.start(player, server, "match-first-start.script", {"NAME": player.name}, "--scene", "ProfileScene")


def wait_open_room(server, asker, seconds=90):
    """Waits until `asker` would find an open public room (the first player's), so that the second
    player joins it rather than opening one of his own at the same moment."""
    cookie = login_as(server.url, asker.folder)
    deadline = time.time() + seconds
    while time.time() < deadline:
        found, _ = call(server.url, "searchPublicGame", {}, cookie)
        if found.get("result") == "success":
            return
        time.sleep(0.2)
    fail(f"no open public room after {seconds} s")


def match(server, first, first_script, second, second_script, *, during=None):
    """Both play an open match; `during` runs while they play. Answers each one's gold earned."""
    gold = (first.gold(server), second.gold(server))
    first.start(server, first_script, "--scene", "MatchScene")
    wait_open_room(server, second)
    second.start(server, second_script, "--scene", "MatchScene")
    if during:
        during(first, second)
    first.finish()
    second.finish()
    return first.gold(server) - gold[0], second.gold(server) - gold[1]


def challenge(server, challenger, challenger_script, invitee, invitee_script):
    gold = (challenger.gold(server), invitee.gold(server))
    invitee.start(server, invitee_script)
    e2ekit.wait_online(server, challenger, invitee)
    challenger.start(server, challenger_script, "--scene", "MatchScene", "--arg", f"UserId={invitee.user_id()}")
    challenger.finish()
    invitee.finish()
    return challenger.gold(server) - gold[0], invitee.gold(server) - gold[1]


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    server = Server(SERVER, os.path.join(WORK, "server")).start()
    ada, bob = Player("Ada"), Player("Bob")
    try:
        first_start(server, ada)
        first_start(server, bob)
        ada.finish()
        bob.finish()
        expect("two accounts", ada.user_id() != bob.user_id(), True)

        earned = match(server, ada, "match-open-solver.script", bob, "match-open-misser.script")
        expect("gold of the open match (solver, misser)", earned, (20, 0))

        earned = challenge(server, ada, "match-challenger-loses.script", bob, "match-invitee-accepts.script")
        expect("gold of the accepted challenge (challenger, invitee)", earned, (0, 20))

        earned = challenge(server, ada, "match-challenger-declined.script", bob, "match-invitee-declines.script")
        expect("gold of the declined challenge", earned, (0, 0))

        earned = match(server, ada, "match-quit-winner.script", bob, "match-quitter.script")
        expect("gold when the rival quits after three catches (winner, quitter)", earned, (10, 0))

        def drop_streams(first, second):
            # Every open stream ends every 1.5 s until both games are done.
            drops = 0
            while first.process.poll() is None or second.process.poll() is None:
                time.sleep(1.5)
                server.process.send_signal(signal.SIGUSR1)
                drops += 1
            print(f"ok: the server ended every stream {drops} times during the match")
            if drops < 3:
                fail("the match ended before the streams were dropped mid-match")

        earned = match(server, ada, "match-dropped-leader.script", bob, "match-dropped-follower.script",
                       during=drop_streams)
        expect("gold of the match with dropped streams (leader, follower)", earned, (20, 0))
    finally:
        server.stop()
    print("PASS: matches end to end")


if __name__ == "__main__":
    main()
