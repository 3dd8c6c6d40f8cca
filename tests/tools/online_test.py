#!/usr/bin/env python3
"""The online game end to end: a real lettrix-server on a free loopback port and the headless game.

1. A fresh game logs in with its device id, wins a Paced game, and the server's copy (read over
   HTTP, logged in as the same device) shows the new level and gold.
2. The same data folder started again logs in with its stored access token.
3. With the server killed, a game won without it is delivered exactly once once the server is back,
   and the player's own copy keeps everything earned.

Usage: online_test.py GAME SERVER SCRIPTS_DIR WORK_DIR
"""

import os
import shutil
import sys

from e2ekit import Server, expect, fail, local_copy, server_copy
import e2ekit

GAME, SERVER, SCRIPTS, WORK = sys.argv[1:5]
PACED_WIN_GOLD = 50


def run_game(folder, server_url, script, *extra):
    return e2ekit.run_game(GAME, SCRIPTS, folder, server_url, script, *extra)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    game = os.path.join(WORK, "game")
    server = Server(SERVER, os.path.join(WORK, "server")).start()
    try:
        # 1. First start: device-id login, a won Paced game, delivered.
        output = run_game(game, server.url, "online-paced-win.script",
                          "--scene", "PlayScene", "--arg", "Style=Paced", "--arg", "Rival=Solo")
        if "logged in with DeviceId" not in output:
            fail("the first start did not log in with its device id:\n" + output[-3000:])
        copy = server_copy(server.url, game)
        expect("server's Paced level after one win", copy["user"]["levels"]["paced"], 1)
        expect("server's gold after one win", copy["user"]["gold"], PACED_WIN_GOLD)
        expect("server's display name of a new account", copy["user"]["displayName"], "-")
        tavrin_id = copy["user"]["tavrinId"]
        if not (100000000 <= tavrin_id <= 999999999):
            fail(f"the public id {tavrin_id} is not nine digits")

        # 2. Started again: the stored access token logs in, the same account.
        output = run_game(game, server.url, "online-login.script")
        if "logged in with AccessToken" not in output:
            fail("the second start did not log in with its stored access token:\n" + output[-3000:])
        expect("the same account after the second start", server_copy(server.url, game)["user"]["tavrinId"], tavrin_id)

        # 3. The server dies; a game is won without it; the server comes back.
        server.kill()
        output = run_game(game, server.url, "online-paced-win-offline.script",
                          "--scene", "PlayScene", "--arg", "Style=Paced", "--arg", "Rival=Solo")
        pending = local_copy(game)["transactions"]
        if not pending:
            fail("a game won while the server was down left no transaction to send")
        expect("local gold while the server is down", local_copy(game)["user"]["gold"], 2 * PACED_WIN_GOLD)
        server.start()
        # Twice: the second run resends nothing and must not add anything.
        for run in range(2):
            run_game(game, server.url, "online-login.script")
        copy = server_copy(server.url, game)
        expect("server's Paced level after the offline win", copy["user"]["levels"]["paced"], 2)
        expect("server's gold after the offline win (exactly once)", copy["user"]["gold"], 2 * PACED_WIN_GOLD)
        mine = local_copy(game)
        expect("local gold after the delivery", mine["user"]["gold"], 2 * PACED_WIN_GOLD)
        expect("transactions left to send", mine["transactions"], [])
    finally:
        server.stop()
    print("PASS: online game end to end")


if __name__ == "__main__":
    main()
