#!/usr/bin/env python3
"""Two players end to end on a cluster: three lettrix-server processes on one PostgreSQL database
behind HAProxy (tools/cluster.sh), and two headless games, Ada's on the proxy address pinned to
process 1 and Bob's on the one pinned to process 2. The proxy sends every match room call to
process 3, which holds the rooms; the test's own checks go to process 3 directly and never call a
room method, so the logs of processes 1 and 2 hold only the games' calls.

0. Two first starts, one after the other: each process logs its own game's login and calls and none
   of the other's.
1. Bob waits online at the main menu; Ada finds him by name and sends a request through process 1.
   Its notice reaches Bob's game on process 2 (it fetches its profile, and the hub shows the badge
   without a fetch of its own); he accepts, and both sides are friends on the server and on his list.
2. Bob keeps his chat list open; Ada writes through process 1, his badge lights, he reads and answers
   through process 2, and her open chat shows the answer; the server holds one message each way.
3. Bob waits at the main menu; Ada challenges him from her friend list, where he shows as her friend
   and online; the invitation made on process 3 reaches him on process 2, he accepts and both play
   the match to its end. Both report screens show the result; the gold and points earned are the
   server's, and each game's own gold and wins agree with the server's.

Usage: cluster_test.py GAME SERVER SCRIPTS_DIR WORK_DIR CLUSTER_SCRIPT
"""

import os
import shutil
import signal
import sys
import time

import e2ekit
from e2ekit import Cluster, call, expect, fail, local_copy, login_as

GAME, SERVER, SCRIPTS, WORK, CLUSTER_SCRIPT = sys.argv[1:6]
# The process tools/cluster.sh keeps every match room on (its last one).
ROOMS = 3


class Player(e2ekit.Player):
    def __init__(self, name, place):
        super().__init__(name, GAME, SCRIPTS, WORK)
        self.place = place

    def start(self, script, values=None, *extra):
        return super().start(self.place, script, values, *extra)

    def run(self, script, values=None, *extra):
        self.start(script, values, *extra)
        return self.finish()

    def relation(self, checks, other):
        """This player's side of the relation with `other` on the server (None: none)."""
        for entry in self.server(checks)["friends"]:
            if entry["id"] == other.user_id():
                return entry["status"]
        return None

    def results(self, copy):
        """What a match changes in a profile: gold, points and wins."""
        user = copy["user"]
        return {"gold": user["gold"], "totalPoints": user["totalPoints"], "winCounts": user["winCounts"]}


class Logs:
    """Where the games' calls went: the calls each process logged since the last look."""

    def __init__(self, cluster):
        self.cluster = cluster
        self.seen = {k: len(cluster.calls(k)) for k in (1, 2, ROOMS)}

    def wait_for(self, k, method, what, seconds=60):
        """Waits until process `k` logs a call of `method` after the last look."""
        deadline = time.time() + seconds
        while method not in self.cluster.calls(k)[self.seen[k]:]:
            if time.time() > deadline:
                fail(f"{what}: no {method} call on process {k} after {seconds} s")
            time.sleep(0.2)
        print(f"ok: {what}: a {method} call on process {k}")

    def since(self):
        """The methods each process logged since the last look, as {k: [method, ...]}."""
        news = {}
        for k in self.seen:
            calls = self.cluster.calls(k)
            news[k] = calls[self.seen[k]:]
            self.seen[k] = len(calls)
        return news


def bob_online(checks, logs, ada, bob):
    """Waits until Bob's game, just started, has its own event stream open on process 2 (a stream
    of his last run may not be closed yet) and process 3 counts him online."""
    logs.wait_for(2, "event", "Bob's event stream")
    e2ekit.wait_online(checks, ada, bob)


def befriend(checks, logs, ada, bob):
    logs.since()
    bob.start("cluster-accept-waits.script", {"RIVAL": ada.name})
    bob_online(checks, logs, ada, bob)
    logs.wait_for(2, "profile", "Bob's first profile fetch")
    logs.since()
    online = time.time()
    ada.run("social-find-and-ask.script", {"RIVAL": bob.name}, "--scene", "SocialScene")
    # Bob's script leaves the menu 20 s after he is online there (cluster-accept-waits.script).
    print(f"ok: Ada had asked {time.time() - online:.1f} s after Bob was online at the menu (he waits 20 s)")
    logs.wait_for(2, "profile", "Bob's fetch on the notice of Ada's request")
    expect("the relation after Ada's request (Ada, Bob)", (ada.relation(checks, bob), bob.relation(checks, ada)),
           ("R", "T"))
    news = logs.since()
    expect("Ada's search went to process 1, not 2",
           ("searchUserByDisplayName" in news[1], "searchUserByDisplayName" in news[2]), (True, False))
    expect("Ada's request was a call on process 1", "transaction" in news[1], True)
    expect("Bob's game, idle at the menu, sent nothing meanwhile", "transaction" in news[2], False)
    bob.finish()
    expect("the relation after Bob's answer (Ada, Bob)", (ada.relation(checks, bob), bob.relation(checks, ada)),
           ("F", "F"))


def chat(checks, logs, ada, bob):
    logs.since()
    bob.start("cluster-chat-list-waits.script", {"RIVAL": ada.name}, "--scene", "SocialScene")
    bob_online(checks, logs, ada, bob)
    ada.run("chat-writes.script", {"RIVAL": bob.name}, "--scene", "ChatsScene")
    bob.finish()
    news = logs.since()
    expect("each side's message was sent to its own process (1, 2)",
           ("sendChatMessage" in news[1], "sendChatMessage" in news[2]), (True, True))

    def texts(player):
        answer, _ = call(checks.url, "receiveChatMessages", {"lastMessageId": 0}, login_as(checks.url, player.folder))
        return [message["payload"].get("text") for message in answer]

    expect("the messages Bob holds", texts(bob), ["Hello Bob"])
    expect("the messages Ada holds", texts(ada), ["Hi Ada"])


def match(checks, logs, ada, bob):
    before = (ada.results(ada.server(checks)), bob.results(bob.server(checks)))
    logs.since()
    bob.start("match-invitee-accepts.script")
    bob_online(checks, logs, ada, bob)
    ada.start("cluster-challenge-from-friends.script", {"RIVAL": bob.name}, "--scene", "FriendsScene")
    ada.finish()
    bob.finish()
    news = logs.since()
    # The proxy sends every room call to the process that holds the rooms, whichever game makes it.
    for method in ("createPrivateGame", "joinGame"):
        expect(f"the processes that served {method} (1, 2, rooms)",
               tuple(method in news[k] for k in (1, 2, ROOMS)), (False, False, True))
    expect("Bob's invitation came on his event stream: he read no room list meanwhile",
           "searchAvailablePrivateGame" in news[2] + news[ROOMS], False)
    after = (ada.results(ada.server(checks)), bob.results(bob.server(checks)))
    expect("gold of the match (challenger, winner)",
           (after[0]["gold"] - before[0]["gold"], after[1]["gold"] - before[1]["gold"]), (0, 20))
    expect("points of the match (challenger, winner)",
           (after[0]["totalPoints"] - before[0]["totalPoints"], after[1]["totalPoints"] - before[1]["totalPoints"]),
           (0, 20))
    # Points are the server's to add (the game learns them at its next fetch); gold and wins are both's.
    for player, server in zip((ada, bob), after):
        own = player.results(local_copy(player.folder))
        expect(f"{player.name}'s own gold and wins against the server's", (own["gold"], own["winCounts"]),
               (server["gold"], server["winCounts"]))


def main():
    cluster = Cluster(CLUSTER_SCRIPT, os.path.join(WORK, "cluster"), SERVER)
    # A run killed before its end left its cluster up: it goes first, with its database.
    if os.path.isdir(cluster.folder):
        cluster.down()
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    # A run stopped from outside still takes its cluster down.
    for stop in (signal.SIGTERM, signal.SIGINT):
        signal.signal(stop, lambda number, frame: fail(f"stopped by signal {number}"))
    players = []
    try:
        cluster.up()
        checks = cluster.direct(3)
        ada, bob = players = [Player("Ada", cluster.pinned(1)), Player("Bob", cluster.pinned(2))]
        logs = Logs(cluster)

        ada.run("match-first-start.script", {"NAME": ada.name}, "--scene", "ProfileScene")
        news = logs.since()
        expect("Ada's first start logged in on process 1 and called nothing on 2 or 3",
               ("login" in news[1], news[2], news[ROOMS]), (True, [], []))
        bob.run("match-first-start.script", {"NAME": bob.name}, "--scene", "ProfileScene")
        news = logs.since()
        expect("Bob's first start logged in on process 2 and called nothing on 1 or 3",
               ("login" in news[2], news[1], news[ROOMS]), (True, [], []))
        expect("two accounts", ada.user_id() != bob.user_id(), True)

        befriend(checks, logs, ada, bob)
        chat(checks, logs, ada, bob)
        match(checks, logs, ada, bob)
    finally:
        for player in players:
            if player.process and player.process.poll() is None:
                player.process.kill()
        went_down = cluster.down()
    if not went_down:
        fail("the cluster did not go down")
    print("PASS: friends, chat and a match end to end on a cluster")


if __name__ == "__main__":
    main()
