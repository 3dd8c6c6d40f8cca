#!/usr/bin/env python3
"""The online game end to end: a real lettrix-server on a free loopback port and the headless game.

1. A fresh game logs in with its device id, wins a Paced game, and the server's copy (read over
   HTTP, logged in as the same device) shows the new level and gold.
2. The same data folder started again logs in with its stored access token.
3. With the server killed, a game won without it is delivered exactly once once the server is back,
   and the player's own copy keeps everything earned.

Usage: online_test.py GAME SERVER SCRIPTS_DIR WORK_DIR
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.request

GAME, SERVER, SCRIPTS, WORK = sys.argv[1:5]
PACED_WIN_GOLD = 50


class Server:
    """One lettrix-server process on a free loopback port, with its data in `data`."""

    def __init__(self, data):
        self.data = data
        self.process = None
        self.url = None

    def start(self):
        self.process = subprocess.Popen([SERVER, "--listen", "127.0.0.1:0", "--data", self.data],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("listening on "):
            self.process.kill()
            fail(f"the server did not start: {line!r} {self.process.stderr.read()}")
        self.url = line[len("listening on "):]
        if not self.url.endswith("/lettrix/"):
            fail(f"the server announced an odd address: {self.url}")
        return self

    def kill(self):
        """SIGKILL: no orderly shutdown, as when the machine dies."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.kill()


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run_game(folder, server_url, script, *extra):
    """Runs the headless game with `script`; answers its combined output."""
    command = [GAME, "--headless", "--data-dir", folder, "--server", server_url,
               "--script", os.path.join(SCRIPTS, script), *extra]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    if result.returncode != 0:
        fail(f"{script} failed ({result.returncode}):\n{result.stdout[-4000:]}")
    return result.stdout


def call(url, method, arguments, cookie=None):
    """One method call; answers (payload, session cookie)."""
    request = urllib.request.Request(url + method, data=json.dumps(arguments).encode(),
                                     headers={"Content-Type": "application/json", "Accept": "application/json"})
    if cookie:
        request.add_header("Cookie", cookie)
    with urllib.request.urlopen(request, timeout=10) as reply:
        envelope = json.load(reply)
        set_cookie = reply.headers.get("Set-Cookie")
    if envelope.get("status") != "ok":
        fail(f"{method} answered {envelope}")
    return envelope["payload"], set_cookie.split(";")[0] if set_cookie else cookie


def server_copy(url, folder):
    """The server's profile of the player whose data folder is `folder`, read as that device."""
    with open(os.path.join(folder, "device-id")) as file:
        device = file.read().strip()
    identity = {"provider": "deviceId", "deviceUniqueId": device}
    payload, cookie = call(url, "login", {"createAccount": False, "identity": identity, "deviceInfo": {}})
    if payload.get("result") != "success":
        fail(f"the device's account is not on the server: {payload}")
    profile, _ = call(url, "profile", {}, cookie)
    return profile


def local_copy(folder):
    with open(os.path.join(folder, "Profile.json"), encoding="utf-8-sig") as file:
        return json.load(file)


def expect(what, actual, expected):
    if actual != expected:
        fail(f"{what}: {actual!r}, expected {expected!r}")
    print(f"ok: {what} = {actual!r}")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    game = os.path.join(WORK, "game")
    server = Server(os.path.join(WORK, "server")).start()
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
