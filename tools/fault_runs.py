#!/usr/bin/env python3
"""Kills lettrix-server while clients play, over and over, and then counts from its database that
nothing it acknowledged was lost or applied twice.

Usage: tools/fault_runs.py --server BIN [--runs N] [--store sqlite|postgresql ...] [--seed N]
                           [--delay MIN MAX] [--work DIR]
       tools/fault_runs.py --server BIN --cluster [--runs N] [--db-restarts N] [--delay MIN MAX]
                           [--seed N] [--work DIR]

  --server BIN      the lettrix-server program
  --runs N          kills (default 100)
  --store KIND ...  the stores to run on, one after the other: sqlite (default), postgresql (a
                    private cluster made with tools/postgres.sh)
  --delay MIN MAX   seconds the server serves before each SIGKILL, drawn at random (default 0.2 1.5)
  --cluster         three processes on one PostgreSQL database behind HAProxy (tools/cluster.sh):
                    each run kills one process at random while the clients play through the proxy,
                    waits until every client's calls succeed again, lets them play on for a --delay
                    and starts it again; the database is restarted under them --db-restarts times
                    (default 3), spread over the runs. Counted besides: the calls that failed and the
                    time until every client's calls succeeded again, for each kind of outage
  --work DIR        scratch folder (default: a fresh temporary folder, removed afterwards)
  --self-check      after the count, take an acknowledged message and an applied win out of the
                    SQLite file and store another message twice: the count must find all three

Four players log in; each keeps a transaction log as the game does (records wait there, with their
signatures, until the server has answered for them, and are sent again as they were), two pairs chat
(a unique tag in each message's "text"; a message is sent again until the server answers with its
id) and play private matches (a room made and joined, both players' "tryCount" and "catches", the
start and the end recorded as the game's transactions). The records chosen have effects that can be
counted on the server's copy: a win count raised by one, a game row, gold and points. After the last
run every client sends what it still holds, the server stops, and its database is read directly:
every acknowledged record must have its ledger answer and its effect exactly once, every
acknowledged message must be stored under the id it was answered with. Chat has no key to recognise
a message sent again, so a message stored before its answer was lost is stored twice when the client
sends it again: those are counted apart, as duplicates of unacknowledged messages, not as losses.
Each killed SQLite file is checked with PRAGMA integrity_check (a copy, so the server itself opens the
file as the kill left it), and every restart must open the store.

The last line is one JSON object of the counts. The exit status is 1 when anything acknowledged was
lost or applied twice, a restart failed, an integrity check failed or the clients could not finish.
"""

import argparse
import csv
import http.client
import io
import json
import os
import random
import re
import secrets
import select
import shlex
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

TOOLS = os.path.dirname(os.path.abspath(__file__))
CALL_TIMEOUT = 5.0
START_TIMEOUT = 60.0
DRAIN_TIMEOUT = 120.0
# The server answers at most this many records per "transaction" call.
RECORDS_PER_CALL = 256
# A player may send 20 chat messages in any 10 seconds; the clients stay under that.
CHAT_INTERVAL = 0.6
# A user match: the words to catch, the host's gold for a win (the larger match win point).
MATCH_WORDS = 10
MATCH_GOLD = 20
PRACTICE_GOLD = 10


def now_ms():
    return int(time.time() * 1000)


def redact(text):
    """`text` without the password of any database URL in it."""
    return re.sub(r"(postgres(?:ql)?://[^:/@\s]*:)[^@\s]*@", r"\1***@", text)


class CallFailed(Exception):
    """No answer that acknowledges anything: the server was gone, or answered with an error."""


class MethodError(CallFailed):
    """An "error" envelope."""

    def __init__(self, error_id, message):
        super().__init__(f"{error_id}: {message}")
        self.error_id = error_id


class Unauthorized(CallFailed):
    """HTTP 401: the session is not known."""


class RoomGone(CallFailed):
    """HTTP 404 on a room: the process that held it is gone, or the room ended."""


class Endpoint:
    """Where a client finds the server now; a restarted server may be elsewhere."""

    def __init__(self, url=None):
        self._lock = threading.Lock()
        self._url = url

    def set(self, url):
        with self._lock:
            self._url = url

    def get(self):
        with self._lock:
            return self._url


class CallLog:
    """Every call's end and outcome per client, for the failures and recovery times of the cluster."""

    def __init__(self):
        self._lock = threading.Lock()
        self.calls = []  # (client, started, ended, ok)

    def note(self, client, started, ok):
        with self._lock:
            self.calls.append((client, started, time.monotonic(), ok))

    def window(self, start, end=float("inf")):
        """The calls that ended from `start` to `end`."""
        with self._lock:
            return [call for call in self.calls if start <= call[2] <= end]

    def recovered(self, since):
        """Whether every client that called since `since` has had a call answered that it sent after
        its last failure (and after `since`)."""
        last_failure, last_success = {}, {}
        for client, started, ended, ok in self.window(since):
            if ok:
                last_success[client] = max(last_success.get(client, 0.0), started)
            else:
                last_failure[client] = max(last_failure.get(client, 0.0), ended)
        clients = set(last_failure) | set(last_success)
        return bool(clients) and all(last_success.get(c, -1.0) >= max(since, last_failure.get(c, since)) for c in clients)

    def outage(self, start, end):
        """Failed calls from `start` to `end`, and the seconds from `start` until the slowest client
        that failed had a call answered again (0 when none failed)."""
        calls = self.window(start, end)
        failed = [call for call in calls if not call[3]]
        recovery = 0.0
        for client in {call[0] for call in failed}:
            first_failure = min(call[2] for call in failed if call[0] == client)
            answered = [call[2] for call in calls if call[0] == client and call[3] and call[1] >= first_failure]
            recovery = max(recovery, (min(answered) if answered else end) - start)
        return len(failed), round(recovery, 3)


class Wire:
    """One client's keep-alive HTTP connection, opened again whenever the server went away."""

    def __init__(self, endpoint, name, calls):
        self.endpoint = endpoint
        self.name = name
        self.calls = calls
        self._connection = None
        self._connected_to = None
        self.went_out = False  # whether the last call's request was written: it may have been handled

    def close(self):
        if self._connection:
            self._connection.close()
        self._connection = None

    def _open(self):
        url = self.endpoint.get()
        if url is None:
            raise CallFailed("no server")
        if self._connection is None or self._connected_to != url:
            self.close()
            parts = urllib.parse.urlsplit(url)
            self._connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=CALL_TIMEOUT)
            self._connected_to = url
            self._prefix = parts.path
        return self._connection

    def request(self, verb, path, body, player):
        """Answers (status, body bytes); raises CallFailed when nothing came back."""
        self.went_out = False
        try:
            connection = self._open()
            headers = {"Accept": "application/json"}
            if body is not None:
                headers["Content-Type"] = "application/json"
            if player.jar:
                headers["Cookie"] = "; ".join(f"{k}={v}" for k, v in player.jar.items())
            connection.request(verb, self._prefix + path, body=body, headers=headers)
            self.went_out = True
            reply = connection.getresponse()
            data = reply.read()
            player.take_cookies(reply.headers.get_all("Set-Cookie") or [])
            if reply.will_close:
                self.close()
            return reply.status, data
        except (OSError, http.client.HTTPException) as error:
            self.close()
            raise CallFailed(f"{type(error).__name__}: {error}") from None

    def call(self, method, arguments, player):
        """One method call (or a room path with its query); answers the payload."""
        ok = False
        started = time.monotonic()
        try:
            status, data = self.request("POST", method, json.dumps(arguments).encode(), player)
            if status == 401:
                raise Unauthorized(method)
            if status == 404 and method.startswith("room/"):
                raise RoomGone(method)
            try:
                envelope = json.loads(data)
            except ValueError:
                raise CallFailed(f"{method}: HTTP {status}, not JSON") from None
            if not isinstance(envelope, dict):
                raise CallFailed(f"{method}: HTTP {status}, not an envelope")
            if envelope.get("status") == "error":
                # A refusal is an answer of a working server; an internal error is not.
                ok = envelope.get("errorId") != "InternalError"
                raise MethodError(envelope.get("errorId"), envelope.get("message"))
            if status != 200 or envelope.get("status") != "ok":
                raise CallFailed(f"{method}: HTTP {status}")
            ok = True
            return envelope.get("payload")
        finally:
            self.calls.note(self.name, started, ok)

    def room_snapshot(self, room_id, player):
        """The room's object as its listen stream starts, or None when it is not there."""
        ok = False
        started = time.monotonic()
        try:
            connection = self._open()
            headers = {"Cookie": "; ".join(f"{k}={v}" for k, v in player.jar.items())}
            connection.request("GET", f"{self._prefix}room/{room_id}?listen", headers=headers)
            reply = connection.getresponse()
            if reply.status != 200:
                reply.read()
                ok = True
                return None
            line = reply.readline().decode()
            ok = True
            if not line.startswith("S") or "|" not in line:
                raise CallFailed(f"room {room_id}: the stream began with {line[:40]!r}")
            return json.loads(line.split("|", 1)[1])
        except (OSError, http.client.HTTPException, ValueError) as error:
            raise CallFailed(f"room {room_id}: {error}") from None
        finally:
            # A listen stream never ends by itself: this connection is spent.
            self.close()
            self.calls.note(self.name, started, ok)


class Record:
    """One transaction record as the client's log keeps it."""

    def __init__(self, kind, arguments):
        self.signature = secrets.token_hex(16)
        self.kind = kind
        self.arguments = arguments
        self.date = now_ms()
        self.sends = 0
        self.answer = None  # the server's bool, once acknowledged
        self.acked_send_ms = None  # when the call that was answered went out

    def wire(self):
        return {"signature": self.signature, "type": self.kind, "dateUtc": self.date, "arguments": self.arguments}


class Message:
    """One chat message waiting in its sender's column until the server answers with its id."""

    def __init__(self, tag):
        self.text = tag
        self.date = now_ms()
        self.unanswered = 0  # sends that went out and got no answer
        self.id = None


class Player:
    """One device: its session cookies, its transaction log and what the server first said of it."""

    def __init__(self, name):
        self.name = name
        self.device = secrets.token_hex(16)
        self.jar = {}
        self.user_id = None
        self.start = None  # the profile's "user" at the first login
        self.lock = threading.Lock()
        self.pending = []
        self.records = []
        self.logins = 0

    def take_cookies(self, headers):
        for header in headers:
            pair = header.split(";", 1)[0]
            if "=" in pair:
                key, value = pair.split("=", 1)
                self.jar[key.strip()] = value.strip()

    def append(self, kind, arguments):
        record = Record(kind, arguments)
        with self.lock:
            self.pending.append(record)
            self.records.append(record)
        return record

    def holds(self):
        with self.lock:
            return len(self.pending)

    def login(self, wire):
        identity = {"provider": "deviceId", "deviceUniqueId": self.device}
        payload = wire.call("login", {"createAccount": True, "identity": identity, "deviceInfo": {}}, self)
        if not isinstance(payload, dict) or payload.get("result") != "success":
            raise CallFailed(f"{self.name}'s login answered {payload}")
        self.user_id = payload["userId"]
        self.logins += 1


class Figures:
    """Counts the clients keep while they play."""

    def __init__(self):
        self._lock = threading.Lock()
        self.counts = {}

    def add(self, key, amount=1):
        with self._lock:
            self.counts[key] = self.counts.get(key, 0) + amount

    def get(self, key):
        with self._lock:
            return self.counts.get(key, 0)


def until_done(action, stop_trying, pause=0.05):
    """Calls `action` until it answers without a failed call, or `stop_trying()` is true (None then)."""
    while not stop_trying():
        try:
            return action()
        except CallFailed:
            time.sleep(pause)
    return None


class Clients:
    """The players and their loops: transactions, two chats and two matches, all at once."""

    def __init__(self, endpoint, rng, calls):
        self.endpoint = endpoint
        self.rng = rng
        self.calls = calls
        self.figures = Figures()
        self.players = [Player(name) for name in ("ada", "ben", "cem", "dua")]
        self.pairs = [(self.players[0], self.players[1]), (self.players[2], self.players[3])]
        self.messages = []  # (sender, receiver, chat id, [Message])
        self.generating = threading.Event()
        self.generating.set()
        self.abort = threading.Event()
        # Matches record their ends in the players' logs: the logs drain only after the last match.
        self.matches_over = threading.Event()
        self.threads = []
        self.errors = []

    def wire(self, name):
        return Wire(self.endpoint, name, self.calls)

    def set_up(self, deadline):
        """Logs every player in and opens the pairs' chats; False when the server never let it."""
        gone = lambda: time.monotonic() > deadline
        for player in self.players:
            wire = self.wire(player.name + "-setup")
            if until_done(lambda: player.login(wire), gone) is None and player.user_id is None:
                return False
            profile = until_done(lambda: wire.call("profile", {}, player), gone)
            if profile is None:
                return False
            player.start = profile["user"]
            wire.close()
        for host, guest in self.pairs:
            wire = self.wire(host.name + "-setup")
            answer = until_done(lambda: wire.call("startNewPrivateChat", {"userId": guest.user_id}, host), gone)
            if not answer or answer.get("result") != "success":
                return False
            wire.close()
            self.messages.append((host, guest, answer["id"], []))
            self.messages.append((guest, host, answer["id"], []))
        return True

    def start(self):
        loops = [(self.transaction_loop, (p,)) for p in self.players]
        loops += [(self.chat_loop, entry) for entry in self.messages]
        matches = [threading.Thread(target=self.guarded, args=(self.match_loop, pair), daemon=True)
                   for pair in self.pairs]
        for thread in matches:
            thread.start()
        threading.Thread(target=self.note_matches_over, args=(matches,), daemon=True).start()
        self.threads += matches
        for target, arguments in loops:
            thread = threading.Thread(target=self.guarded, args=(target, arguments), daemon=True)
            thread.start()
            self.threads.append(thread)

    def note_matches_over(self, matches):
        for thread in matches:
            thread.join()
        self.matches_over.set()

    def guarded(self, target, arguments):
        try:
            target(*arguments)
        except Exception as error:  # a fault of this script: the run cannot be trusted
            self.errors.append(f"{target.__name__}: {type(error).__name__}: {error}")
            self.abort.set()

    def finish(self, timeout):
        """Stops making new work and waits until every client has sent what it holds."""
        self.generating.clear()
        deadline = time.monotonic() + timeout
        for thread in self.threads:
            thread.join(max(0.0, deadline - time.monotonic()))
        drained = not any(thread.is_alive() for thread in self.threads)
        if not drained:
            self.abort.set()
            for thread in self.threads:
                thread.join(5)
        return drained

    def relogin(self, player, wire):
        self.figures.add("sessions lost")
        until_done(lambda: player.login(wire), self.abort.is_set)

    # The game's transaction log: everything not yet answered goes out again, as it was.
    def transaction_loop(self, player):
        wire = self.wire(player.name + "-tx")
        rng = random.Random(self.rng.random())
        while not self.abort.is_set():
            if self.generating.is_set():
                self.new_records(player, rng)
            with player.lock:
                batch = player.pending[:RECORDS_PER_CALL]
            if not batch:
                if self.matches_over.is_set():
                    return
                time.sleep(0.02)
                continue
            sent = now_ms()
            try:
                answers = wire.call("transaction", {"transactions": [r.wire() for r in batch]}, player)
            except Unauthorized:
                self.relogin(player, wire)
                continue
            except CallFailed:
                self.figures.add("transaction calls failed")
                if wire.went_out:
                    self.figures.add("transaction calls unanswered")
                    for record in batch:
                        record.sends += 1
                time.sleep(0.05)
                continue
            if not isinstance(answers, list) or len(answers) > len(batch) or not all(isinstance(a, bool) for a in answers):
                raise ValueError(f"the transaction answer {answers!r} does not fit {len(batch)} records")
            with player.lock:
                for record in batch:
                    record.sends += 1
                for record, answer in zip(batch, answers):
                    record.answer = answer
                    record.acked_send_ms = sent
                del player.pending[:len(answers)]
            time.sleep(rng.uniform(0.005, 0.03))

    def new_records(self, player, rng):
        for _ in range(rng.randint(1, 4)):
            if rng.random() < 0.5:
                player.append("IncreaseWinCount", {"rival": "WordBot"})
            else:
                # A practice game won: its start, its gold and its finish, as the game records them.
                game = "p" + secrets.token_hex(8)
                player.append("StartGame", {"gameId": game, "gameType": "PracticeGame"})
                player.append("EarnGold", {"gameId": game, "gold": rng.randint(1, PRACTICE_GOLD)})
                player.append("FinishGame", {"gameId": game, "won": True})

    # A chat column: a message goes out again until the server has answered with its id.
    def chat_loop(self, sender, receiver, chat_id, sent):
        wire = self.wire(sender.name + "-chat")
        outbox = []
        next_new = time.monotonic()
        while not self.abort.is_set():
            if self.generating.is_set() and time.monotonic() >= next_new:
                message = Message(f"fault-{sender.name}-{secrets.token_hex(8)}")
                outbox.append(message)
                sent.append(message)
                next_new = time.monotonic() + CHAT_INTERVAL
            if not outbox:
                if not self.generating.is_set():
                    return
                time.sleep(max(0.0, min(0.05, next_new - time.monotonic())))
                continue
            message = outbox[0]
            arguments = {"chatId": chat_id, "dateUtc": message.date, "payload": {"text": message.text}}
            try:
                answer = wire.call("sendChatMessage", arguments, sender)
            except Unauthorized:
                self.relogin(sender, wire)
                continue
            except MethodError as error:
                # An error envelope stores nothing; the message waits for a later pass.
                self.figures.add("chat calls failed")
                if error.error_id == "RateLimited":
                    self.figures.add("chat sends rate limited")
                time.sleep(1.0 if error.error_id == "RateLimited" else 0.05)
                continue
            except CallFailed:
                # A request that went out may have been stored although its answer never came.
                if wire.went_out:
                    self.figures.add("chat calls unanswered")
                    message.unanswered += 1
                self.figures.add("chat calls failed")
                time.sleep(0.05)
                continue
            if not isinstance(answer, dict) or answer.get("result") != "success" or not isinstance(answer.get("id"), int):
                raise ValueError(f"sendChatMessage answered {answer!r}")
            message.id = answer["id"]
            outbox.pop(0)

    # Private matches between a pair, over and over.
    def match_loop(self, host, guest):
        wires = {host: self.wire(host.name + "-match"), guest: self.wire(guest.name + "-match")}
        rng = random.Random(self.rng.random())
        while self.generating.is_set() and not self.abort.is_set():
            room = self.open_room(host, guest, wires)
            if room is None:
                time.sleep(0.1)
                continue
            self.play_match(host, guest, room, wires, rng)

    def match_call(self, wires, player, method, arguments):
        try:
            return wires[player].call(method, arguments, player)
        except Unauthorized:
            self.relogin(player, wires[player])
            raise

    def open_room(self, host, guest, wires):
        """A private room the guest has joined, or None when a call failed on the way."""
        try:
            made = self.match_call(wires, host, "createPrivateGame", {"allowedUserIds": [guest.user_id], "isFriendGame": False})
            room = made["roomId"]
            found = self.match_call(wires, guest, "searchAvailablePrivateGame", {})
            if found.get("result") != "success" or found["room"]["roomId"] != room:
                self.figures.add("rooms not found by the guest")
                return None
            joined = self.match_call(wires, guest, "joinGame", {"roomId": room, "token": found["room"]["joinToken"]})
            if joined.get("result") != "success":
                self.figures.add("joins refused")
                return None
            return room
        except CallFailed:
            self.figures.add("match calls failed")
            return None

    def play_match(self, host, guest, room, wires, rng):
        self.figures.add("matches started")
        games = {p: "m" + secrets.token_hex(8) for p in (host, guest)}
        for player, game in games.items():
            player.append("StartGame", {"gameId": game, "gameType": "UserMatchGame"})
        acked = {host: {"catches": 0, "tryCount": 0}, guest: {"catches": 0, "tryCount": 0}}
        # The host catches faster; the match ends when he has every word.
        chance = {host: 0.7, guest: 0.3}
        while acked[host]["catches"] < MATCH_WORDS:
            if self.abort.is_set():
                return
            player = host if rng.random() < 0.5 else guest
            wanted = dict(acked[player])
            wanted["tryCount"] += 1
            if rng.random() < chance[player] and wanted["catches"] < MATCH_WORDS - (player is guest):
                wanted["catches"] += 1
            diffs = [{"c": "m", "p": f"/players/{player.user_id}/{key}", "n": value, "o": acked[player][key]}
                     for key, value in wanted.items() if value != acked[player][key]]
            # Counters are whole values: the same update sent again sets the same numbers.
            while True:
                try:
                    self.match_call(wires, player, f"room/{room}?update", {"diffs": diffs})
                    acked[player] = wanted
                    self.figures.add("room updates acknowledged")
                    break
                except RoomGone:
                    self.figures.add("matches abandoned (room gone)")
                    self.end_match(host, guest, games, won=False)
                    return
                except MethodError as error:
                    if error.error_id in ("Forbidden", "InvalidArguments"):
                        raise ValueError(f"the room refused {diffs}: {error}")
                    self.figures.add("match calls failed")
                except CallFailed:
                    self.figures.add("match calls failed")
                if self.abort.is_set():
                    return
                time.sleep(0.05)
            time.sleep(rng.uniform(0.01, 0.04))
        # Every acknowledged counter is in the room the players see.
        try:
            snapshot = wires[host].room_snapshot(room, host)
        except CallFailed:
            snapshot = None
            self.figures.add("match calls failed")
        if snapshot is not None:
            self.figures.add("rooms checked")
            for player in (host, guest):
                entry = snapshot.get("players", {}).get(str(player.user_id), {})
                if any(entry.get(key) != value for key, value in acked[player].items()):
                    self.figures.add("room counters lost")
        self.end_match(host, guest, games, won=True)

    def end_match(self, host, guest, games, won):
        """The end as the game records it: the winner's gold and finish stand together, then his win."""
        if won:
            host.append("EarnGold", {"gameId": games[host], "gold": MATCH_GOLD})
            host.append("FinishGame", {"gameId": games[host], "won": True})
            host.append("IncreaseWinCount", {"rival": "Anyone"})
            guest.append("FinishGame", {"gameId": games[guest], "won": False})
            self.figures.add("matches finished")
        else:
            for player in (host, guest):
                player.append("FinishGame", {"gameId": games[player], "won": False})


# What the stores hold, read directly once the servers are stopped.
ACCOUNTS_SQL = "SELECT id, gold, total_points, CAST(win_counts AS TEXT) FROM accounts"
LEDGER_SQL = "SELECT account_id, signature, applied, handled_ms FROM ledger"
GAMES_SQL = "SELECT account_id, game_id, game_type, gold_paid, finished_ms, won FROM games"
POINTS_SQL = "SELECT account_id, points FROM points"
MESSAGES_SQL = "SELECT id, chat_id, sender_id, payload FROM chat_messages"


class SqliteReader:
    def __init__(self, path):
        self.path = path

    def rows(self, sql):
        with sqlite3.connect(f"file:{self.path}?mode=ro", uri=True) as db:
            return [tuple(row) for row in db.execute(sql)]

    def integrity(self):
        return integrity_of(self.path)


class PostgresReader:
    """Reads through psql: the password goes in its environment, never on a command line."""

    def __init__(self, url):
        self.url = url

    def rows(self, sql):
        parts = urllib.parse.urlsplit(self.url)
        environment = dict(os.environ, PGPASSWORD=urllib.parse.unquote(parts.password or ""), PGCONNECT_TIMEOUT="10")
        command = [psql_program(), "-X", "-q", "--csv", "-t", "-v", "ON_ERROR_STOP=1", "-h", parts.hostname,
                   "-p", str(parts.port), "-U", urllib.parse.unquote(parts.username or ""), "-d", parts.path.lstrip("/"),
                   "-c", sql]
        result = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"psql failed: {redact(result.stderr.strip())}")
        return [tuple(row) for row in csv.reader(io.StringIO(result.stdout))]

    def integrity(self):
        return "n/a"


def psql_program():
    for folder in sorted((f"/usr/lib/postgresql/{v}/bin" for v in os.listdir("/usr/lib/postgresql")
                          if os.path.isdir(f"/usr/lib/postgresql/{v}/bin")), reverse=True):
        if os.path.exists(os.path.join(folder, "psql")):
            return os.path.join(folder, "psql")
    return "psql"


def integrity_of(database):
    """PRAGMA integrity_check of `database` as it lies, journal included, on a copy of it."""
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "copy.db")
        shutil.copyfile(database, copy)
        if os.path.exists(database + "-wal"):
            shutil.copyfile(database + "-wal", copy + "-wal")
        try:
            with sqlite3.connect(copy) as db:
                return db.execute("PRAGMA integrity_check").fetchone()[0]
        except sqlite3.DatabaseError as error:
            return f"unreadable: {error}"


def as_int(value):
    if value in (None, ""):
        return None
    if isinstance(value, str) and value.lower() in ("t", "true", "f", "false"):
        return 1 if value.lower() in ("t", "true") else 0
    return int(value)


def tally(clients, reader):
    """What the store holds against what the clients were told: the counts of one scenario."""
    accounts = {as_int(r[0]): r for r in reader.rows(ACCOUNTS_SQL)}
    ledger = {}
    for account, signature, applied, handled in reader.rows(LEDGER_SQL):
        ledger[(as_int(account), signature)] = (as_int(applied), as_int(handled))
    games = {}
    for account, game, kind, paid, finished, won in reader.rows(GAMES_SQL):
        games[(as_int(account), game)] = (kind, as_int(paid), as_int(finished), as_int(won))
    points = {}
    for account, amount in reader.rows(POINTS_SQL):
        points.setdefault(as_int(account), []).append(as_int(amount))
    stored = {}
    for message_id, chat, sender, payload in reader.rows(MESSAGES_SQL):
        text = json.loads(payload).get("text")
        stored.setdefault(text, []).append((as_int(message_id), as_int(chat), as_int(sender)))

    counts = {"acknowledged transactions": 0, "transactions found": 0, "transactions lost": 0,
              "transactions applied twice": 0, "transactions refused": 0, "transactions never acknowledged": 0,
              "answers lost after the commit": 0, "acknowledged messages": 0, "messages found": 0,
              "messages lost": 0, "messages stored twice": 0, "duplicates of unacknowledged messages": 0}
    problems = []
    for player in clients.players:
        uid = player.user_id
        acked = [r for r in player.records if r.answer is not None]
        counts["transactions never acknowledged"] += len(player.records) - len(acked)
        counts["acknowledged transactions"] += len(acked)
        counts["transactions refused"] += sum(1 for r in acked if r.answer is False)
        missing = 0
        for record in acked:
            kept = ledger.get((uid, record.signature))
            if kept is None or bool(kept[0]) != record.answer:
                missing += 1
                problems.append(f"{player.name}: record {record.kind} {record.signature} answered {record.answer}, ledger {kept}")
            elif record.sends > 1 and kept[1] is not None and kept[1] < record.acked_send_ms:
                counts["answers lost after the commit"] += 1
        ours = {r.signature for r in player.records}
        strays = [s for (a, s) in ledger if a == uid and s not in ours]
        if strays:
            problems.append(f"{player.name}: {len(strays)} ledger rows of records never sent")
        twice = len(strays)
        applied = [r for r in acked if r.answer]

        # Effects: each applied record once, counted on the server's copy.
        account = accounts.get(uid)
        if account is None:
            problems.append(f"{player.name}: the account is gone")
            counts["transactions lost"] += len(acked)
            continue
        wins = json.loads(account[3])
        for rival, key in (("WordBot", "wordbot"), ("Anyone", "anyone")):
            expected = player.start["winCounts"].get(key, 0) + sum(
                1 for r in applied if r.kind == "IncreaseWinCount" and r.arguments["rival"] == rival)
            difference = wins.get(key, 0) - expected
            if difference:
                problems.append(f"{player.name}: {key} wins {wins.get(key, 0)}, expected {expected}")
            missing += max(0, -difference)
            twice += max(0, difference)
        gold = sum(r.arguments["gold"] for r in applied if r.kind == "EarnGold")
        for column, start, kept in (("gold", player.start["gold"], as_int(account[1])),
                                    ("totalPoints", player.start["totalPoints"], as_int(account[2]))):
            if kept != start + gold:
                problems.append(f"{player.name}: {column} {kept}, expected {start + gold}")
                missing += 1
        paid = [r.arguments["gold"] for r in applied if r.kind == "EarnGold"]
        if sorted(points.get(uid, [])) != sorted(paid):
            problems.append(f"{player.name}: points rows {len(points.get(uid, []))}, expected {len(paid)}")
            missing += max(0, len(paid) - len(points.get(uid, [])))
            twice += max(0, len(points.get(uid, [])) - len(paid))
        expected_games = {}
        for record in applied:
            game = record.arguments.get("gameId")
            if record.kind == "StartGame":
                expected_games[game] = [record.arguments["gameType"], 0, False, None]
            elif record.kind == "EarnGold":
                expected_games[game][1] = 1
            elif record.kind == "FinishGame":
                expected_games[game][2] = True
                expected_games[game][3] = 1 if record.arguments["won"] else 0
        for game, (kind, gold_paid, finished, won) in expected_games.items():
            kept = games.get((uid, game))
            if kept is None or kept[0] != kind or kept[1] != gold_paid or (kept[2] is not None) != finished or \
                    (finished and kept[3] != won):
                problems.append(f"{player.name}: game {game} kept as {kept}")
                missing += 1
        extra_games = [g for (a, g) in games if a == uid and g not in expected_games]
        if extra_games:
            problems.append(f"{player.name}: {len(extra_games)} games never acknowledged")
            twice += len(extra_games)
        counts["transactions lost"] += missing
        counts["transactions applied twice"] += twice
        counts["transactions found"] += max(0, len(acked) - missing)

    ours = set()
    for sender, receiver, chat, sent in clients.messages:
        for message in sent:
            ours.add(message.text)
            rows = stored.get(message.text, [])
            extra = max(0, len(rows) - 1)
            if message.id is None:
                counts["duplicates of unacknowledged messages"] += len(rows) - 1 if len(rows) > 1 else 0
                continue
            counts["acknowledged messages"] += 1
            if (message.id, chat, sender.user_id) not in rows:
                counts["messages lost"] += 1
                problems.append(f"message {message.text} answered id {message.id}, stored as {rows}")
                continue
            counts["messages found"] += 1
            # Each send whose answer was lost may have been stored once.
            unanswered = message.unanswered
            counts["duplicates of unacknowledged messages"] += min(extra, unanswered)
            if extra > unanswered:
                counts["messages stored twice"] += extra - unanswered
                problems.append(f"message {message.text} stored {len(rows)} times, {unanswered} sends unanswered")
    strays = sum(len(rows) for text, rows in stored.items() if text not in ours and str(text).startswith("fault-"))
    if strays:
        problems.append(f"{strays} stored messages were never sent")
        counts["messages stored twice"] += strays
    counts["found"] = counts["transactions found"] + counts["messages found"]
    counts["lost"] = (counts["transactions lost"] + counts["transactions applied twice"] + counts["messages lost"] +
                      counts["messages stored twice"] + clients.figures.get("room counters lost"))
    return counts, problems


class ServerProcess:
    """One lettrix-server on its own data folder, killed and started again by the runs."""

    def __init__(self, binary, data, environment, log):
        self.binary = binary
        self.data = data
        self.environment = environment
        self.log = log
        self.process = None
        self.url = None

    def start(self):
        """Starts it on a free port; answers whether it opened its store and listened."""
        with open(self.log, "a") as log:
            self.process = subprocess.Popen([self.binary, "--data", self.data, "--listen", "127.0.0.1:0",
                                             "--fast-password-hashing"],
                                            stdout=subprocess.PIPE, stderr=log, env=self.environment)
        line = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.5)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    break
                line += chunk
        text = line.decode(errors="replace").strip()
        if not text.startswith("listening on "):
            self.kill()
            return False
        self.url = text[len("listening on "):].split()[0]
        return True

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        if self.process:
            self.process.wait()
            self.process.stdout.close()

    def stop(self):
        """SIGTERM; answers whether it ended by itself."""
        if not self.process or self.process.poll() is not None:
            return True
        self.process.terminate()
        try:
            self.process.wait(20)
            self.process.stdout.close()
            return True
        except subprocess.TimeoutExpired:
            self.kill()
            return False

    def log_tail(self):
        try:
            with open(self.log, errors="replace") as file:
                return redact("".join(file.readlines()[-15:]))
        except OSError:
            return ""


def kill_runs(arguments, store, work, rng, report):
    """Scenario 1: one server on one store, SIGKILLed `runs` times while the clients play; the
    counts go to `report`."""
    began = time.monotonic()
    data = os.path.join(work, f"{store}-data")
    os.makedirs(data, exist_ok=True)
    # The store is chosen here, never by a LETTRIX_DATABASE the caller happens to have set.
    environment = {k: v for k, v in os.environ.items() if k != "LETTRIX_DATABASE"}
    postgres = None
    if store == "postgresql":
        postgres = os.path.join(work, "postgres")
        result = subprocess.run([os.path.join(TOOLS, "postgres.sh"), "start", postgres, "--fast"],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"the PostgreSQL cluster did not start: {redact(result.stderr.strip())}")
        environment["LETTRIX_DATABASE"] = result.stdout.strip()
    server = ServerProcess(arguments.server, data, environment, os.path.join(work, f"{store}-server.log"))
    endpoint = Endpoint()
    calls = CallLog()
    clients = Clients(endpoint, rng, calls)
    report["store"] = store
    if store == "sqlite":
        report.update({"integrity checks": 0, "integrity failures": 0})
    try:
        if not server.start():
            report["restarts failed"] += 1
            report["failure"] = "the server did not start:\n" + server.log_tail()
            return report
        endpoint.set(server.url)
        if not clients.set_up(time.monotonic() + 30):
            report["failure"] = "the players could not log in"
            return report
        clients.start()
        for _ in range(arguments.runs):
            time.sleep(rng.uniform(*arguments.delay))
            if clients.abort.is_set():
                break
            server.kill()
            endpoint.set(None)
            report["runs"] += 1
            if store == "sqlite":
                verdict = integrity_of(os.path.join(data, "lettrix.db"))
                report["integrity checks"] += 1
                if verdict != "ok":
                    report["integrity failures"] += 1
                    report.setdefault("integrity answers", []).append(verdict)
            if not server.start():
                report["restarts failed"] += 1
                report["failure"] = "a restart did not open the store:\n" + server.log_tail()
                break
            endpoint.set(server.url)
        if "failure" not in report and not clients.finish(DRAIN_TIMEOUT):
            report["failure"] = "the clients could not send what they held"
        clients.abort.set()
        report["stopped cleanly"] = server.stop()
        if "failure" in report:
            return report
        if clients.errors:
            report["failure"] = "; ".join(clients.errors)
            return report
        if store == "postgresql" and os.path.exists(os.path.join(data, "lettrix.db")):
            report["failure"] = "the server kept its data in SQLite, not in the PostgreSQL store"
            return report
        reader = SqliteReader(os.path.join(data, "lettrix.db")) if store == "sqlite" \
            else PostgresReader(environment["LETTRIX_DATABASE"])
        counts, problems = tally(clients, reader)
        report.update(counts)
        if store == "sqlite":
            verdict = reader.integrity()
            report["integrity checks"] += 1
            if verdict != "ok":
                report["integrity failures"] += 1
                report.setdefault("integrity answers", []).append(verdict)
        report["problems"] = problems[:20]
        report.update(clients.figures.counts)
        if arguments.self_check and store == "sqlite" and not counts["lost"]:
            # The tally must see losses when there are some.
            planted = plant_losses(os.path.join(data, "lettrix.db"), clients)
            seen, _ = tally(clients, reader)
            report["self-check"] = planted and seen["messages lost"] == 1 and seen["messages stored twice"] == 1 \
                and seen["transactions lost"] == 1 and seen["lost"] == 3
            if not report["self-check"]:
                report["failure"] = f"the tally did not see the planted losses: {seen}"
        return report
    finally:
        clients.abort.set()
        server.kill()
        if postgres:
            subprocess.run([os.path.join(TOOLS, "postgres.sh"), "remove", postgres], capture_output=True)
        report["seconds"] = round(time.monotonic() - began, 1)


def plant_losses(database, clients):
    """Takes from the SQLite file what a faulty store would lose: one acknowledged message and one
    applied win; and stores another acknowledged message twice. Answers whether it found all three."""
    answered = [m for (_, _, _, sent) in clients.messages for m in sent if m.id is not None and m.unanswered == 0]
    winner = next((p for p in clients.players if any(
        r.answer and r.kind == "IncreaseWinCount" and r.arguments["rival"] == "WordBot" for r in p.records)), None)
    if len(answered) < 2 or winner is None:
        return False
    with sqlite3.connect(database) as db:
        db.execute("DELETE FROM chat_messages WHERE id = ?", (answered[0].id,))
        db.execute("INSERT INTO chat_messages (chat_id, sender_id, date_ms, sent_ms, payload) "
                   "SELECT chat_id, sender_id, date_ms, sent_ms, payload FROM chat_messages WHERE id = ?",
                   (answered[1].id,))
        wins = json.loads(db.execute("SELECT win_counts FROM accounts WHERE id = ?", (winner.user_id,)).fetchone()[0])
        wins["wordbot"] -= 1
        db.execute("UPDATE accounts SET win_counts = ? WHERE id = ?", (json.dumps(wins), winner.user_id))
    return True


def read_environment_file(path):
    """The KEY=VALUE lines of a shell environment file."""
    values = {}
    with open(path) as file:
        for line in file:
            line = line.strip()
            if not line or line.startswith("#") or "=" not in line:
                continue
            key, value = line.split("=", 1)
            words = shlex.split(value)
            values[key.strip()] = " ".join(words)
    return values


def cluster_command(folder, *words, check=True):
    result = subprocess.run([os.path.join(TOOLS, "cluster.sh"), *words[:1], folder, *words[1:]],
                            capture_output=True, text=True, timeout=300)
    if check and result.returncode != 0:
        raise RuntimeError(f"cluster.sh {words[0]} failed: {redact((result.stderr or result.stdout).strip()[-2000:])}")
    return result


def wait_recovered(calls, since, timeout):
    """Seconds until every client's calls succeed again after `since`, or None after `timeout`."""
    deadline = since + timeout
    while time.monotonic() < deadline:
        time.sleep(0.1)
        if time.monotonic() - since >= 0.5 and calls.recovered(since):
            return time.monotonic() - since
    return None


def cluster_runs(arguments, work, rng, report):
    """Scenario 2: three processes on one PostgreSQL database behind the proxy; one of them is
    SIGKILLed while the clients play, `runs` times, and the database restarted under them."""
    began = time.monotonic()
    folder = os.path.join(work, "cluster")
    report.update({"store": "postgresql", "phases": []})
    calls = CallLog()
    clients = None
    up = False
    try:
        cluster_command(folder, "up", "--server", arguments.server)
        up = True
        settings = read_environment_file(os.path.join(folder, "cluster.env"))
        # Everything goes through the balancing proxy: it keeps each session on one process, and
        # sends every room call to the one process that holds the rooms.
        balanced = Endpoint(settings["LETTRIX_CLUSTER_URL"])
        processes = len(settings["LETTRIX_SERVER_URLS"].split())
        clients = Clients(balanced, rng, calls)
        if not clients.set_up(time.monotonic() + 60):
            report["failure"] = "the players could not log in"
            return report
        clients.start()
        time.sleep(1.0)
        restarts_at = {round((i + 1) * arguments.runs / (arguments.db_restarts + 1)) for i in range(arguments.db_restarts)}
        kills, database = [], []
        for run in range(1, arguments.runs + 1):
            if clients.abort.is_set():
                break
            victim = rng.randint(1, processes)
            since = time.monotonic()
            cluster_command(folder, "kill", str(victim))
            report["runs"] += 1
            report.setdefault("kills per process", {}).setdefault(str(victim), 0)
            report["kills per process"][str(victim)] += 1
            recovered = wait_recovered(calls, since, 60)
            time.sleep(rng.uniform(*arguments.delay))
            failed, recovery = calls.outage(since, time.monotonic())
            kills.append((failed, recovery))
            if recovered is None:
                report["failure"] = f"the clients did not recover after process {victim} was killed"
                break
            restarted = cluster_command(folder, "start", str(victim), check=False)
            if restarted.returncode != 0:
                report["restarts failed"] += 1
                report["failure"] = f"process {victim} did not start again: {redact(restarted.stderr.strip()[-1000:])}"
                break
            time.sleep(0.3)
            if run in restarts_at:
                since = time.monotonic()
                cluster_command(folder, "restart-db")
                recovered = wait_recovered(calls, since, 90)
                time.sleep(0.5)
                failed, recovery = calls.outage(since, time.monotonic())
                database.append((failed, recovery))
                if recovered is None:
                    report["failure"] = "the servers did not recover after the database restarted"
                    break
        for name, phases in (("process kills", kills), ("database restarts", database)):
            if phases:
                recoveries = [p[1] for p in phases]
                report["phases"].append(f"{name}: {len(phases)}, failed calls {sum(p[0] for p in phases)}, "
                                        f"recovery median {statistics.median(recoveries):.2f} s, max {max(recoveries):.2f} s")
                report[f"{name} failed calls"] = sum(p[0] for p in phases)
                report[f"{name} recovery max s"] = round(max(recoveries), 2)
                report[f"{name} recovery median s"] = round(statistics.median(recoveries), 2)
        report["database restarts"] = len(database)
        if "failure" not in report and not clients.finish(DRAIN_TIMEOUT):
            report["failure"] = "the clients could not send what they held"
        clients.abort.set()
        if "failure" in report:
            return report
        if clients.errors:
            report["failure"] = "; ".join(clients.errors)
            return report
        for process in range(1, processes + 1):
            cluster_command(folder, "kill", str(process), check=False)
        counts, problems = tally(clients, PostgresReader(settings["LETTRIX_DATABASE"]))
        report.update(counts)
        report["problems"] = problems[:20]
        report.update(clients.figures.counts)
        return report
    finally:
        if clients:
            clients.abort.set()
        if up:
            cluster_command(folder, "down", check=False)
        report["seconds"] = round(time.monotonic() - began, 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", required=True)
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--store", nargs="+", choices=("sqlite", "postgresql"), default=["sqlite"])
    parser.add_argument("--delay", nargs=2, type=float, default=[0.2, 1.5], metavar=("MIN", "MAX"))
    parser.add_argument("--cluster", action="store_true")
    parser.add_argument("--db-restarts", type=int, default=3)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--self-check", action="store_true")
    parser.add_argument("--work")
    arguments = parser.parse_args()
    if arguments.runs < 1 or arguments.delay[0] < 0 or arguments.delay[1] < arguments.delay[0]:
        parser.error("--runs must be at least 1 and --delay MIN MAX with 0 <= MIN <= MAX")
    arguments.server = os.path.abspath(arguments.server)
    if not os.access(arguments.server, os.X_OK):
        parser.error(f"{arguments.server} is not a program")
    seed = arguments.seed if arguments.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    work = arguments.work or tempfile.mkdtemp(prefix="lettrix-faults-")
    os.makedirs(work, exist_ok=True)
    print(f"seed {seed}, work {work}", flush=True)
    scenarios = [("cluster", lambda report: cluster_runs(arguments, work, rng, report))] if arguments.cluster else \
        [(f"SIGKILL ({store})", lambda report, store=store: kill_runs(arguments, store, work, rng, report))
         for store in arguments.store]
    reports = []
    for name, run in scenarios:
        report = {"scenario": name, "runs": 0, "restarts failed": 0}
        try:
            run(report)
        except Exception as error:  # a tool that failed: the scenario counts as failed, its folder stays
            report["failure"] = redact(f"{type(error).__name__}: {error}")
        reports.append(report)
        print_report(report)
    if not arguments.work and all("failure" not in r for r in reports):
        shutil.rmtree(work, ignore_errors=True)
    print_table(reports)
    failed = [r for r in reports if "failure" in r or r.get("lost", 1) or r["restarts failed"] or r.get("integrity failures")]
    summary = {"seed": seed, "ok": not failed, "scenarios": [{k: v for k, v in r.items() if k != "problems"}
                                                              for r in reports]}
    print(json.dumps(summary, sort_keys=True))
    return 1 if failed else 0


def print_report(report):
    print(f"\n== {report['scenario']}: {report.get('seconds', '?')} s", flush=True)
    if "failure" in report:
        print(f"  FAILED: {report['failure']}")
    for key, value in report.items():
        if key in ("scenario", "problems", "phases", "failure"):
            continue
        print(f"  {key}: {value}")
    for phase in report.get("phases", []):
        print(f"  phase {phase}")
    for problem in report.get("problems", []):
        print(f"  PROBLEM {problem}")


def print_table(reports):
    columns = [("scenario", 22), ("runs", 5), ("restarts failed", 16), ("acknowledged transactions", 26),
               ("acknowledged messages", 22), ("found", 7), ("lost", 5), ("duplicates of unacknowledged messages", 38),
               ("integrity failures", 18)]
    print()
    print(" | ".join(name.ljust(width) for name, width in columns))
    print("-+-".join("-" * width for _, width in columns))
    for report in reports:
        print(" | ".join(str(report.get(name, "-")).ljust(width) for name, width in columns))
    print(flush=True)


if __name__ == "__main__":
    sys.exit(main())
