#!/usr/bin/env python3
"""Kills the real door with SIGKILL at random moments of the drop file's
write-back, many times over, and checks that the drop file is whole
afterwards: it holds either the old record or the new one, followed by its
tail, at its old size.

Each trial is a validated local run (PORTDEVICE none, keys on standard
input) in a directory of its own. Calibration runs first measure when,
after the password is typed, the drop file is replaced; each trial then
kills the door at a random moment of a window around that time, so that
kills fall before, during and after the write-back. Many trials run at once.

  writeback_kill.py BINARY [--kills N] [--parallel P] [--seed S]
"""
import argparse
import os
import random
import selectors
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import child_guard  # beside this script

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECORD_SIZE = 476
SECURITY_LEVEL = 373
NEW_LEVEL = 50
CONFIG = ("SYSOPNAME Test Sysop\r\nLOGPATH tn.log\r\nPORTDEVICE none\r\n"
          "SECLEVEL %d\r\nQUICKPHONE DATAPHONE\r\nVALIDGOODBYE good.txt\r\n"
          "INVALIDGOODBYE bad.txt\r\n" % NEW_LEVEL)
# What the door asks, and what the operator types at the local keyboard.
DIALOGUE = [(b"Option:", b"1\r"), (b"<Y/N>", b"N\r"), (b"Press <ENTER>", b"\r"),
            (b"carefully: ", b"SECRET\r")]
RUN_LIMIT = 40.0  # seconds; a run that takes longer has hung


def old_drop_file(rng):
    """The fixture record in local mode, behind it a tail of random size."""
    with open(os.path.join(SOURCE_DIR, "tests", "data", "exitinfo_record.bin"), "rb") as f:
        record = bytearray(f.read())
    assert len(record) == RECORD_SIZE
    struct.pack_into("<H", record, 0, 0)  # local mode
    struct.pack_into("<H", record, SECURITY_LEVEL, 10)
    # The password of the dialogue.
    record[303:319] = bytes([6]) + b"SECRET" + bytes(9)
    record[319:332] = bytes([8]) + b"555-1234" + bytes(4)
    tail = bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 300, 4096, 70000])))
    return bytes(record) + tail


def new_drop_file(old):
    new = bytearray(old)
    struct.pack_into("<H", new, SECURITY_LEVEL, NEW_LEVEL)
    return bytes(new)


class Trial:
    """One run of the door in its own directory, killed `delay` seconds after
    the password was typed (never, when delay is None)."""

    KILL = signal.SIGKILL  # what it is killed with

    def __init__(self, binary, rng, delay):
        self.binary = binary
        self.delay = delay
        self.dir = tempfile.mkdtemp(prefix="tornelle-crash-")
        self.old = old_drop_file(rng)
        self.new = new_drop_file(self.old)
        self.drop = os.path.join(self.dir, "exitinfo.bbs")
        for name, data in [("tn.cfg", CONFIG.encode()), ("good.txt", b"Welcome\r\n"),
                           ("bad.txt", b"Sorry\r\n"), ("exitinfo.bbs", self.old)]:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        self.killed = False
        self.returncode = None
        self.replaced_after = None  # seconds from the password to the new file
        self.error = None

    def run(self):
        try:
            self._run()
        except Exception as e:  # reported as a failed trial
            self.error = "%s: %s" % (type(e).__name__, e)

    def _run(self):
        inode = os.stat(self.drop).st_ino
        proc = subprocess.Popen([self.binary], cwd=self.dir, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        sel = selectors.DefaultSelector()
        sel.register(proc.stdout, selectors.EVENT_READ)
        seen = b""
        step = 0
        start = time.monotonic()
        typed_at = None
        while True:
            if time.monotonic() - start > RUN_LIMIT:
                proc.kill()
                proc.wait()
                raise RuntimeError("the run hung; last output %r" % seen[-200:])
            timeout = 0.05
            if typed_at is not None:
                since = time.monotonic() - typed_at
                if self.delay is not None and since >= self.delay:
                    self.killed = proc.poll() is None
                    proc.send_signal(self.KILL)
                    break
                if self.replaced_after is None and os.stat(self.drop).st_ino != inode:
                    self.replaced_after = since
                timeout = 0.0005 if self.delay is None else min(0.05, self.delay - since)
            if sel.select(timeout):
                chunk = os.read(proc.stdout.fileno(), 65536)
                if not chunk:
                    break
                seen += chunk
                if step < len(DIALOGUE) and DIALOGUE[step][0] in seen:
                    seen = seen[seen.index(DIALOGUE[step][0]) + len(DIALOGUE[step][0]):]
                    proc.stdin.write(DIALOGUE[step][1])
                    proc.stdin.flush()
                    step += 1
                    if step == len(DIALOGUE):
                        typed_at = time.monotonic()
        self.returncode = proc.wait()
        sel.close()
        proc.stdin.close()
        proc.stdout.close()

    def outcome(self):
        """'old', 'new', or what is wrong with the drop file."""
        with open(self.drop, "rb") as f:
            now = f.read()
        if now == self.old:
            return "old"
        if now == self.new:
            return "new"
        return "torn: %d bytes (old %d)" % (len(now), len(self.old))

    def leftovers(self):
        known = {"tn.cfg", "good.txt", "bad.txt", "exitinfo.bbs", "tn.log"}
        return sorted(set(os.listdir(self.dir)) - known)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def run_all(trials, parallel):
    pending = list(trials)
    running = []
    while pending or running:
        while pending and len(running) < parallel:
            t = threading.Thread(target=pending.pop().run)
            t.start()
            running.append(t)
        running[0].join()
        running.pop(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--kills", type=int, default=200)
    parser.add_argument("--parallel", type=int, default=70)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    rng = random.Random(args.seed)
    print("seed %d" % args.seed)

    # Calibration: whole runs, which also show what the new file holds.
    calibration = [Trial(args.binary, rng, None) for _ in range(4)]
    run_all(calibration, len(calibration))
    failures = []
    replaced = []
    for t in calibration:
        if t.error or t.returncode != 0 or t.outcome() != "new":
            failures.append("calibration run: error %s, exit %s, drop file %s" %
                            (t.error, t.returncode, t.outcome()))
        elif t.replaced_after is not None:
            replaced.append(t.replaced_after)
        t.remove()
    if failures:
        print("\n".join(failures))
        return 1
    if not replaced:
        print("calibration never saw the drop file replaced")
        return 1
    # From the password to the latest replacement seen: the password check,
    # the goodbye file and the write-back. (The door replaces the file a few
    # milliseconds after the password; later kills find it replaced.)
    low = 0.0
    high = max(replaced)
    print("file replaced %s ms after the password; kills %.1f to %.1f ms after it" %
          ([round(r * 1000, 1) for r in replaced], low * 1000, high * 1000))

    kills = 0
    counts = {}
    leftover_count = 0
    leftover_names = set()
    rounds = 0
    while kills < args.kills and rounds < 10:
        rounds += 1
        trials = [Trial(args.binary, rng, rng.uniform(low, high))
                  for _ in range(args.kills - kills + 10)]
        run_all(trials, args.parallel)
        for t in trials:
            outcome = "error" if t.error else t.outcome()
            if t.error or outcome not in ("old", "new"):
                failures.append("trial in %s (delay %.2f ms): %s %s" %
                                (t.dir, t.delay * 1000, t.error or "", outcome))
                continue
            if t.killed:
                kills += 1
                counts[outcome] = counts.get(outcome, 0) + 1
                leftover_count += bool(t.leftovers())
                leftover_names.update(t.leftovers())
            elif t.returncode != 0:
                failures.append("run not killed ended with %s" % t.returncode)
            t.remove()
    print("%d kills: %s; %d left a temporary copy beside the drop file" %
          (kills, ", ".join("%s record %d" % kv for kv in sorted(counts.items())),
           leftover_count))
    if leftover_names:
        print("temporary copies: %s" % ", ".join(sorted(leftover_names)[:5]))
    if kills < args.kills:
        failures.append("only %d of %d trials were killed while running" % (kills, args.kills))
    if failures:
        print("\n".join(failures[:20]))
        return 1
    return 0


if __name__ == "__main__":
    child_guard.guard_children()
    sys.exit(main())
