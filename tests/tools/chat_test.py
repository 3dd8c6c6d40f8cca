#!/usr/bin/env python3
"""Chat between two friends end to end: a real lettrix-server on a free loopback port and two
headless games.

0. Two first starts make two accounts with names; they become friends through the server.
1. Ada writes to Bob while his chat list is open: her badge lights, he opens her chat and reads it,
   and answers while her chat is open — it arrives without her leaving the screen.
2. Ada writes while the server is down: the message stays grey; the server comes back and the
   message arrives once.

Usage: chat_test.py GAME SERVER SCRIPTS_DIR WORK_DIR
"""

import os
import shutil
import sys
import time

import e2ekit
from e2ekit import Server, call, expect, fail, login_as

GAME, SERVER, SCRIPTS, WORK = sys.argv[1:5]


class Player(e2ekit.Player):
    def __init__(self, name):
        super().__init__(name, GAME, SCRIPTS, WORK)


def transact(server, player, kind, arguments, signature):
    record = {"signature": signature, "type": kind, "dateUtc": int(time.time() * 1000), "arguments": arguments}
    answer, _ = call(server.url, "transaction", {"transactions": [record]}, login_as(server.url, player.folder))
    expect(f"{player.name}'s {kind}", answer, [True])


def messages_for(server, player):
    """The texts the server holds for `player` from others, oldest first."""
    cookie = login_as(server.url, player.folder)
    answer, _ = call(server.url, "receiveChatMessages", {"lastMessageId": 0}, cookie)
    return [message["payload"].get("text") for message in answer]


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    server = Server(SERVER, os.path.join(WORK, "server")).start()
    ada, bob = Player("Ada"), Player("Bob")
    try:
        for player in (ada, bob):
            player.run(server, "match-first-start.script", {"NAME": player.name}, "--scene", "ProfileScene")
        transact(server, ada, "SendFriendRequest", {"friendId": bob.user_id()}, "chatFriends1")
        transact(server, bob, "AcceptFriendRequest", {"friendId": ada.user_id()}, "chatFriends2")

        bob.start(server, "chat-list-waits.script", {"RIVAL": ada.name}, "--scene", "SocialScene")
        e2ekit.wait_online(server, ada, bob)
        ada.run(server, "chat-writes.script", {"RIVAL": bob.name}, "--scene", "ChatsScene")
        bob.finish()
        expect("the messages Bob holds", messages_for(server, bob), ["Hello Bob"])
        expect("the messages Ada holds", messages_for(server, ada), ["Hi Ada"])

        ada.start(server, "chat-offline-write.script", {"RIVAL": bob.name}, "--scene", "ChatsScene")
        e2ekit.wait_online(server, bob, ada)
        server.stop()
        time.sleep(14)  # she writes meanwhile, and her store tries to send it more than once
        if ada.process.poll() is not None:
            ada.finish()
            fail("Ada's game ended before the server came back")
        server.start_again()
        ada.finish()
        expect("the messages Bob holds after the server came back", messages_for(server, bob),
               ["Hello Bob", "Are you there"])
    finally:
        server.stop()
    print("PASS: chat end to end")


if __name__ == "__main__":
    main()
