"""What the end-to-end scripts share: a real lettrix-server on a free loopback port, the headless
game run with a UI script, and method calls made as one of the game's devices."""

import json
import os
import re
import shlex
import signal
import subprocess
import sys
import time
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

    def start(self, port=0):
        """Starts the server on `port` (0: a free one, announced on its first line)."""
        self.process = subprocess.Popen([self.binary, "--listen", f"127.0.0.1:{port}", "--data", self.data,
                                         *self.options],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("listening on "):
            self.process.kill()
            fail(f"the server did not start: {line!r} {self.process.stderr.read()}")
        self.url = line[len("listening on "):]
        if not self.url.endswith("/lettrix/"):
            fail(f"the server announced an odd address: {self.url}")
        return self

    def port(self):
        return int(self.url.split(":")[2].split("/")[0])

    def start_again(self):
        """Starts the stopped server again on the address it had, with the data it kept."""
        previous = self.url
        self.start(self.port())
        if self.url != previous:
            fail(f"the server came back at {self.url}, not at {previous}")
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


class Endpoint:
    """An address the games and the checks call: anything with a `url`, as a Server has."""

    def __init__(self, url):
        self.url = url


class Cluster:
    """The local cluster of tools/cluster.sh in `folder`: three lettrix-server processes on one
    PostgreSQL database behind HAProxy, all on loopback."""

    # A call's line in a process's log: "... [info] METHOD STATUS 1.23 ms ...".
    CALL_LINE = re.compile(r"\] (\S+) (\d{3}) [0-9.]+ ms")

    def __init__(self, script, folder, binary):
        self.script = script
        self.folder = folder
        self.binary = binary
        self.settings = {}

    def _run(self, *arguments):
        """Runs the cluster script; answers (exit code or "a time-out", its output). The output goes
        to a file, as the processes it leaves running keep their copy of it open."""
        with open(f"{self.folder}-{arguments[0]}.log", "w+") as output:
            try:
                code = subprocess.run([self.script, *arguments], stdin=subprocess.DEVNULL, stdout=output,
                                      stderr=subprocess.STDOUT, timeout=300).returncode
            except subprocess.TimeoutExpired:
                code = "a time-out"
            output.seek(0)
            return code, output.read()

    def up(self):
        """Brings the cluster up; fails the run with the script's output when it does not come up."""
        code, output = self._run("up", self.folder, "--server", self.binary)
        if code != 0:
            fail(f"the cluster did not come up ({code}):\n{output[-4000:]}")
        with open(os.path.join(self.folder, "cluster.env")) as file:
            for line in file:
                key, sep, value = line.strip().partition("=")
                if sep and not key.startswith("#"):
                    self.settings[key] = " ".join(shlex.split(value))
        return self

    def down(self):
        """Takes the whole cluster down; answers whether it went down cleanly."""
        code, output = self._run("down", self.folder)
        if code != 0:
            print(f"the cluster did not go down cleanly ({code}):\n{output[-2000:]}")
        return code == 0

    def pinned(self, k):
        """The proxy's address pinned to process `k` (1-based)."""
        return Endpoint(self.settings["LETTRIX_CLUSTER_PROCESS_URLS"].split()[k - 1])

    def direct(self, k):
        """Process `k` itself, not through the proxy."""
        return Endpoint(self.settings["LETTRIX_SERVER_URLS"].split()[k - 1])

    def calls(self, k):
        """The methods process `k` has logged a call of so far, in order."""
        path = os.path.join(self.folder, f"server-{k}.log")
        if not os.path.exists(path):
            return []
        with open(path, errors="replace") as file:
            return [match.group(1) for match in map(self.CALL_LINE.search, file) if match]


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


class Player:
    """One device of an end-to-end run: a data folder under `work`, and the game process running on
    it now, driven by a script from `scripts`."""

    timeout = 300

    def __init__(self, name, game, scripts, work):
        self.name = name
        self.game = game
        self.scripts = scripts
        self.work = work
        self.folder = os.path.join(work, name)
        self.process = None
        self.log = None
        self.script = None

    def start(self, server, script, values=None, *extra):
        """Starts `script` (a path, or a name in the scripts folder) with its $KEY blanks filled from
        `values`; `extra` goes on the game's command line."""
        with open(script if os.path.isabs(script) else os.path.join(self.scripts, script)) as file:
            text = file.read()
        # Longer keys first, so that $RIVAL_ID is not read as $RIVAL followed by "_ID".
        for key, value in sorted((values or {}).items(), key=lambda item: -len(item[0])):
            text = text.replace("$" + key, str(value))
        path = os.path.join(self.work, f"{self.name}-{os.path.basename(script)}")
        with open(path, "w") as file:
            file.write(text)
        self.script = os.path.basename(script)
        command = game_command(self.game, self.scripts, self.folder, server.url, path, *extra)
        self.log = open(path + ".log", "w+")
        self.process = subprocess.Popen(command, stdout=self.log, stderr=subprocess.STDOUT, text=True)
        return self

    def finish(self):
        """Waits for the game; fails the run with its output when it failed. Answers the output."""
        try:
            code = self.process.wait(self.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = "a time-out"
        self.log.seek(0)
        output = self.log.read()
        self.log.close()
        if code != 0:
            fail(f"{self.name}'s {self.script} failed ({code}):\n{output[-4000:]}")
        return output

    def run(self, server, script, values=None, *extra):
        self.start(server, script, values, *extra)
        return self.finish()

    def user_id(self):
        return local_copy(self.folder)["user"]["id"]

    def tavrin_id(self):
        return local_copy(self.folder)["user"]["tavrinId"]

    def server(self, server):
        """This player's profile as the server keeps it."""
        return server_copy(server.url, self.folder)


def wait_online(server, asker, player, seconds=90):
    """Waits until `player`'s game has its event stream open, as `asker` sees it."""
    cookie = login_as(server.url, asker.folder)
    deadline = time.time() + seconds
    while time.time() < deadline:
        online, _ = call(server.url, "onlineUsers", {"userIds": [player.user_id()]}, cookie)
        if online.get(str(player.user_id())) is True:
            return
        time.sleep(0.2)
    fail(f"{player.name} is not online after {seconds} s")


def expect(what, actual, expected):
    if actual != expected:
        fail(f"{what}: {actual!r}, expected {expected!r}")
    print(f"ok: {what} = {actual!r}")


