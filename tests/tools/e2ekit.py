"""What the end-to-end scripts share: a real lettrix-server on a free loopback port, the headless
game run with a UI script, and method calls made as one of the game's devices."""

import json
import os
import signal
import subprocess
import sys
import urllib.request


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


class Server:
    """One lettrix-server process on a free loopback port, with its data in `data`."""

    def __init__(self, binary, data, *options):
        self.binary = binary
        self.data = data
        self.options = list(options)
        self.process = None
        self.url = None

    def start(self):
        self.process = subprocess.Popen([self.binary, "--listen", "127.0.0.1:0", "--data", self.data, *self.options],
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


def game_command(game, scripts, folder, server_url, script, *extra):
    """The command line of the headless game running `script` on data folder `folder`."""
    return [game, "--headless", "--data-dir", folder, "--server", server_url,
            "--script", os.path.join(scripts, script), *extra]


def run_game(game, scripts, folder, server_url, script, *extra):
    """Runs the headless game with `script`; answers its combined output."""
    command = game_command(game, scripts, folder, server_url, script, *extra)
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


def login_as(url, folder):
    """Logs in as the device whose data folder is `folder`; answers the session cookie."""
    with open(os.path.join(folder, "device-id")) as file:
        device = file.read().strip()
    identity = {"provider": "deviceId", "deviceUniqueId": device}
    payload, cookie = call(url, "login", {"createAccount": False, "identity": identity, "deviceInfo": {}})
    if payload.get("result") != "success":
        fail(f"the device's account is not on the server: {payload}")
    return cookie


def server_copy(url, folder):
    """The server's profile of the player whose data folder is `folder`, read as that device."""
    profile, _ = call(url, "profile", {}, login_as(url, folder))
    return profile


def local_copy(folder):
    with open(os.path.join(folder, "Profile.json"), encoding="utf-8-sig") as file:
        return json.load(file)


def expect(what, actual, expected):
    if actual != expected:
        fail(f"{what}: {actual!r}, expected {expected!r}")
    print(f"ok: {what} = {actual!r}")


