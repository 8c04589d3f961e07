#!/usr/bin/env python3
"""Sends the real door SIGTERM or SIGHUP at random moments around the drop
file's write-back, many times over, and checks that every run still ends
in a planned way: by exiting, with the code of its log line (0 VALIDATED
when the signal came after the last look at it, 1 "Stopped by SIGTERM" or 9
LOST CARRIER otherwise), the drop file either the old record or wholly the
new one, and no temporary copy left beside it.

The trials are those of writeback_kill.py (a validated local run, the
signal sent a random time after the password was typed, within the window
calibration found for the write-back), only the signal is one the door
catches.

  writeback_signal.py BINARY [--signal TERM|HUP] [--trials N] [--parallel P] [--seed S]
"""
import argparse
import os
import random
import signal
import sys
import time
import child_guard  # beside this script

from writeback_kill import Trial, run_all

CODES = {"TERM": (1, "ERR : Stopped by SIGTERM"), "HUP": (9, "- LOST CARRIER  -")}


class SignalTrial(Trial):
    """A trial whose 'kill' is the catchable signal `number`."""

    def __init__(self, binary, rng, delay, number):
        super().__init__(binary, rng, delay)
        self.KILL = number

    def last_log_line(self):
        try:
            with open(os.path.join(self.dir, "tn.log"), "rb") as f:
                lines = [l for l in f.read().decode("latin-1").split("\r\n") if "*TN*" in l]
        except FileNotFoundError:
            return ""
        return lines[-1] if lines else ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--signal", choices=sorted(CODES), default="TERM")
    parser.add_argument("--trials", type=int, default=60)
    parser.add_argument("--parallel", type=int, default=30)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    number = getattr(signal, "SIG" + args.signal)
    stopped_code, stopped_line = CODES[args.signal]
    rng = random.Random(args.seed)
    print("seed %d, SIG%s" % (args.seed, args.signal))

    calibration = [SignalTrial(binary, rng, None, number) for _ in range(4)]
    run_all(calibration, len(calibration))
    replaced = [t.replaced_after for t in calibration if t.replaced_after is not None]
    for t in calibration:
        t.remove()
    if not replaced:
        print("calibration never saw the drop file replaced")
        return 1
    high = max(replaced) * 1.5
    # A calibration slowed down by the machine's other work stretches the
    # window far past the trials' own write-back, and then every signal can
    # come after the end; so a quarter of them stay within the fastest
    # write-back seen, before the file is replaced.
    early = min(replaced)
    print("file replaced %s ms after the password; signals 0 to %.1f ms after it, "
          "a quarter of them before %.1f ms" %
          ([round(r * 1000, 1) for r in replaced], high * 1000, early * 1000))

    trials = [SignalTrial(binary, rng, rng.uniform(0.0, early if i % 4 == 0 else high), number)
              for i in range(args.trials)]
    started = time.monotonic()
    run_all(trials, args.parallel)
    failures = []
    counts = {}
    for t in trials:
        outcome = "error" if t.error else t.outcome()
        line = t.last_log_line()
        key = (t.returncode, outcome)
        counts[key] = counts.get(key, 0) + 1
        problem = None
        if t.error:
            problem = t.error
        elif outcome not in ("old", "new"):
            problem = "drop file %s" % outcome
        elif t.leftovers():
            problem = "left %s" % ", ".join(t.leftovers())
        elif t.returncode == 0:
            if outcome != "new" or "VALIDATED" not in line:
                problem = "exit 0 with the %s record, log %r" % (outcome, line)
        elif t.returncode == stopped_code:
            if stopped_line not in line:
                problem = "exit %d, log %r" % (t.returncode, line)
        else:
            problem = "exit %s (death by a signal is negative), log %r" % (t.returncode, line)
        if problem:
            failures.append("trial in %s (signal %.1f ms after the password): %s" %
                            (t.dir, t.delay * 1000, problem))
        else:
            t.remove()
    print("%d trials in %.1f s: %s" % (len(trials), time.monotonic() - started, ", ".join(
        "exit %s with the %s record %d" % (code, outcome, n)
        for (code, outcome), n in sorted(counts.items(), key=str))))
    stopped = sum(n for (code, _), n in counts.items() if code == stopped_code)
    if stopped == 0:
        failures.append("no trial was signalled before its end: the window missed the run")
    if failures:
        print("\n".join(failures[:20]))
        return 1
    return 0


if __name__ == "__main__":
    child_guard.guard_children()
    sys.exit(main())
