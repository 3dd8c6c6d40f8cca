#!/usr/bin/env python3
"""Kills the game while it saves, and starts two games on one data folder, over and over; then
says whether any profile was lost or truncated.

Usage: tools/save_stress.py [--build DIR | --game FILE] [--kills N] [--rounds N] [--jobs N] [--seed N]
                            [--work DIR]

  --build DIR   the build folder holding bin/lettrix (default: build/ next to tools/)
  --game FILE   the game program itself, instead
  --kills N     runs killed with SIGKILL (default 200): every other one the moment the game creates
                its k-th profile temporary (that is, inside a save; k at random up to the saves a
                game makes), the others at a random time within a game's length; a run that ends
                before its kill is counted apart and another is started
  --rounds N    rounds of two games started together on one folder (default 100): one must be
                refused with the "already using the data folder" message, the other play on
  --jobs N      data folders worked on at once (default 1)
  --work DIR    scratch folder (default: a fresh temporary folder, removed afterwards)

Every run plays a Paced game headless and offline (tools/save_stress.script), so it saves several
times. A completed save is a rename onto Profile.json, seen through inotify; each completed save's
file is read as soon as it lands, and every record ("transactions" signatures) seen there must still
be in the file after the kill. "Lost or truncated" counts profiles that were missing, not JSON, or
lacked such a record. The run fails when that count, or any unexpected result of a round, is not 0.
"""

import argparse
import ctypes
import json
import os
import random
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "save_stress.script")
FIRST_SCRIPT = os.path.join(HERE, "save_stress_first.script")
IN_CREATE, IN_MOVED_TO = 0x100, 0x80
IN_NONBLOCK, IN_CLOEXEC = os.O_NONBLOCK, os.O_CLOEXEC
EVENT = struct.Struct("iIII")
IN_USE = "already using the data folder"

libc = ctypes.CDLL(None, use_errno=True)


class Watch:
    """inotify on one folder: temporaries created for the profile, and renames onto it."""

    def __init__(self, folder):
        self.fd = libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, folder.encode(), IN_CREATE | IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify on " + folder)

    def events(self, timeout):
        """(mask, name) pairs that arrive within `timeout` seconds (none when nothing did)."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return []
        try:
            data = os.read(self.fd, 1 << 16)
        except BlockingIOError:
            return []
        found, at = [], 0
        while at < len(data):
            _, mask, _, length = EVENT.unpack_from(data, at)
            name = data[at + EVENT.size:at + EVENT.size + length].rstrip(b"\0").decode(errors="replace")
            found.append((mask, name))
            at += EVENT.size + length
        return found

    def close(self):
        os.close(self.fd)


def read_profile(path):
    """The profile's document, or None when it is missing; raises ValueError when it is not JSON."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    document = json.loads(data.decode("utf-8"))
    if not isinstance(document, dict):
        raise ValueError("not a JSON object")
    return document


def signatures(document):
    records = document.get("transactions") if document else None
    if not isinstance(records, list):
        return set()
    return {r.get("signature") for r in records if isinstance(r, dict) and r.get("signature")}


class Folder:
    """One data folder and what its completed saves have written so far."""

    def __init__(self, game, path, log):
        self.game, self.path, self.log = game, path, log
        self.profile = os.path.join(path, "Profile.json")
        self.seen = set()  # every record a completed save wrote
        self.saves = 0
        self.damaged = 0
        self.stale_max = 0
        self.problems = []
        os.makedirs(path, exist_ok=True)
        self.watch = Watch(path)

    def start(self, script):
        return subprocess.Popen(
            [self.game, "--headless", "--offline", "--server", "none", "--window", "540x960", "--data-dir", self.path,
             "--scene", "PlayScene", "--arg", "Style=Paced", "--arg", "Rival=Solo", "--script", script],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def note(self, events):
        """Counts completed saves among `events` and reads what each wrote; answers temporaries made."""
        made = 0
        for mask, name in events:
            if mask & IN_CREATE and name.startswith("Profile.json.") and name.endswith(".tmp"):
                made += 1
            if mask & IN_MOVED_TO and name == "Profile.json":
                self.saves += 1
                try:
                    self.seen |= signatures(read_profile(self.profile))
                except ValueError:
                    pass  # checked after the run, where it counts
        return made

    def run(self, script, kill_after_temporaries=None, kill_after_seconds=None, timeout=300):
        """One game; killed at the given temporary or time. Answers (exit code, stderr, killed)."""
        game = self.start(script)
        started, made, killed = time.monotonic(), 0, False
        while game.poll() is None:
            made += self.note(self.watch.events(0.005))
            late = kill_after_seconds is not None and time.monotonic() - started >= kill_after_seconds
            if (kill_after_temporaries is not None and made >= kill_after_temporaries) or late:
                game.send_signal(signal.SIGKILL)
                killed = True
                break
            if time.monotonic() - started > timeout:
                game.kill()
                self.problems.append("a run took longer than %d s" % timeout)
                break
        _, errors = game.communicate()
        self.note(self.watch.events(0.05))
        return game.returncode, errors, killed

    def check(self, what):
        """Whether the profile is whole and holds every record a completed save wrote."""
        stale = [n for n in os.listdir(self.path) if n.endswith(".tmp")]
        self.stale_max = max(self.stale_max, len(stale))
        try:
            document = read_profile(self.profile)
            problem = None
            if document is None:
                problem = "missing"
            else:
                missing = self.seen - signatures(document)
                if missing:
                    problem = "lacks %d record(s) a completed save had written" % len(missing)
        except (ValueError, UnicodeDecodeError) as e:
            problem = "not JSON (%s)" % e
        if problem:
            self.damaged += 1
            keep = os.path.join(self.path, "..", os.path.basename(self.path) + "-damaged-%d" % self.damaged)
            if os.path.exists(self.profile):
                shutil.copy(self.profile, keep)
            self.log("%s: the profile is %s" % (what, problem))
            return False
        return True


def kills(folder, count, per_run, duration, rng):
    """`count` runs killed (a run that ends first is counted apart and another started)."""
    done = {"runs": 0, "in_save": 0, "timed": 0, "finished": 0}
    attempts = 0
    while done["in_save"] + done["timed"] < count and attempts < 3 * count:
        attempts += 1
        in_save = (done["in_save"] + done["timed"]) % 2 == 0
        if in_save:
            code, errors, killed = folder.run(SCRIPT, kill_after_temporaries=rng.randint(1, max(1, per_run)))
        else:
            code, errors, killed = folder.run(SCRIPT, kill_after_seconds=rng.uniform(0.0, duration))
        done["runs"] += 1
        done[("in_save" if in_save else "timed") if killed else "finished"] += 1
        if not killed and code != 0:
            folder.problems.append("an unkilled run failed (%s): %s" % (code, errors.strip()[-300:]))
        folder.check("run %d" % done["runs"])
    if done["in_save"] + done["timed"] < count:
        folder.problems.append("only %d of %d runs could be killed" % (done["in_save"] + done["timed"], count))
    return done


def rounds(folder, count, rng):
    done = {"runs": 0, "refused": 0, "one_after_the_other": 0}
    for i in range(count):
        first = folder.start(SCRIPT)
        time.sleep(rng.uniform(0.0, 0.05))
        first_ended_before = first.poll() is not None
        second = folder.start(SCRIPT)
        games = [first, second]
        while any(g.poll() is None for g in games):
            folder.note(folder.watch.events(0.01))
        results = [(g.returncode, g.communicate()[1]) for g in games]
        folder.note(folder.watch.events(0.05))
        done["runs"] += 2
        refused = [r for r in results if r[0] != 0 and IN_USE in r[1]]
        passed = [r for r in results if r[0] == 0]
        if len(refused) == 1 and len(passed) == 1:
            done["refused"] += 1
        elif len(passed) == 2 and first_ended_before:
            done["one_after_the_other"] += 1
        elif len(passed) == 2:
            folder.problems.append("round %d: both games ran on the folder at once" % (i + 1))
        else:
            folder.problems.append("round %d: exit codes %s; %s" % (
                i + 1, [r[0] for r in results], " | ".join(r[1].strip()[-300:] for r in results)))
        folder.check("round %d" % (i + 1))
    return done


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--game", default=None)
    parser.add_argument("--kills", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    game = args.game or os.path.join(args.build, "bin", "lettrix")
    if not os.access(game, os.X_OK):
        sys.exit("no game at %s (build it, or give --build)" % game)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    work = args.work or tempfile.mkdtemp(prefix="lettrix-save-stress-")
    if args.work:
        shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    lock = threading.Lock()

    def log(text):
        with lock:
            print(text, flush=True)

    jobs = max(1, min(args.jobs, max(args.kills, args.rounds, 1)))
    folders = [Folder(game, os.path.join(work, "data-%d" % j), log) for j in range(jobs)]
    # A first start accepts the terms and shows how many saves a game makes and how long it takes.
    first = folders[0]
    code, errors, _ = first.run(FIRST_SCRIPT)
    if code != 0 or not first.check("first start"):
        sys.exit("the first start failed (%s): %s" % (code, errors.strip()[-500:]))
    for other in folders[1:]:
        code, errors, _ = other.run(FIRST_SCRIPT)
        if code != 0:
            sys.exit("the first start failed (%s): %s" % (code, errors.strip()[-500:]))
    # A later start (the kind every further run is) sets where the kills fall.
    saves_before, began = first.saves, time.monotonic()
    code, errors, _ = first.run(SCRIPT)
    duration, per_run = time.monotonic() - began, first.saves - saves_before
    if code != 0 or not first.check("second start"):
        sys.exit("the second start failed (%s): %s" % (code, errors.strip()[-500:]))
    log("seed %d; a later game makes %d saves in %.2f s; %d folder(s) under %s" % (seed, per_run, duration, jobs, work))

    results = [None] * jobs

    def work_on(j):
        rng = random.Random(seed + j)
        share = lambda total: total // jobs + (1 if j < total % jobs else 0)
        results[j] = (kills(folders[j], share(args.kills), per_run, duration, rng),
                      rounds(folders[j], share(args.rounds), rng))

    threads = [threading.Thread(target=work_on, args=(j,)) for j in range(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    total = lambda part, key: sum(r[part][key] for r in results if r)
    saves = sum(f.saves for f in folders)
    damaged = sum(f.damaged for f in folders)
    problems = [p for f in folders for p in f.problems]
    copies = sum(1 for f in folders for n in os.listdir(f.path) if n.startswith("Profile.json.bad"))
    print("kills: %d (%d the moment a save made its temporary, %d at a random time; %d more runs ended first)" % (
        total(0, "in_save") + total(0, "timed"), total(0, "in_save"), total(0, "timed"), total(0, "finished")))
    print("two-instance rounds: %d (%d with the second refused, %d ran one after the other)" % (
        args.rounds, total(1, "refused"), total(1, "one_after_the_other")))
    print("runs: %d" % (jobs + 1 + total(0, "runs") + total(1, "runs")))
    print("saves completed: %d" % saves)
    print("profiles lost or truncated: %d" % damaged)
    print("repair copies made: %d; most temporaries left at once: %d" % (copies, max(f.stale_max for f in folders)))
    for problem in problems:
        print("problem: " + problem)
    for f in folders:
        f.watch.close()
    failed = damaged or problems or copies
    if not args.work and not failed:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
