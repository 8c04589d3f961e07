#!/usr/bin/env python3
"""Eight board nodes whose callers validate the same phone number at the same
moment, each caller having it on file in another form ("555-1234",
"(555)1234", ...), with real processes: a door (tornelle) and a simulator
(tornelle-sim) per node, all sharing one duplicate-number file and one log.
Every door passes the screening before any is validated, so the only guard is
the claim at the accepted password. Afterwards the file holds exactly one
record, one door ended validated and seven as PHONE DUPE (exit code 4), the
log holds one VALIDATED line and seven PHONE DUPE lines, and only the
validated caller's drop file is upgraded. Repeated for a few rounds, a new
number each round.

  same_number.py TORNELLE TORNELLE_SIM [--nodes N] [--rounds R]
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import many_nodes  # noqa: E402  (the node set-up is shared)
import child_guard  # noqa: E402

RECORD = 60
FORMS = ["%s-%s", "(%s)%s", "%s %s", "%s%s"]
SECURITY_LEVEL = 373  # offset of the word in the drop file


def run_round(door, sim, shared, nodes, round_number):
    exchange, line = "55%d" % round_number, "1234"
    procs = []
    for node in range(nodes):
        node_dir = os.path.join(shared, "node%02d-%d" % (node, round_number))
        number = FORMS[node % len(FORMS)] % (exchange, line)
        procs.append(many_nodes.set_up_node(sim, shared, node_dir, node, number))
    codes = many_nodes.run_doors(door, procs)
    upgraded = []
    for node_dir, _ in procs:
        with open(os.path.join(node_dir, "exitinfo.bbs"), "rb") as f:
            image = f.read()
        upgraded.append(int.from_bytes(image[SECURITY_LEVEL:SECURITY_LEVEL + 2], "little") == 50)
    return codes, upgraded, exchange + line


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("door")
    parser.add_argument("sim")
    parser.add_argument("--nodes", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    shared = tempfile.mkdtemp(prefix="tornelle-same-number-")
    failures = []
    digits = []
    try:
        for r in range(args.rounds):
            started = time.monotonic()
            codes, upgraded, number = run_round(os.path.abspath(args.door),
                                                os.path.abspath(args.sim), shared, args.nodes, r)
            print("round %d: exit codes %s in %.1f s" % (r, codes, time.monotonic() - started))
            digits.append(number)
            if sorted(codes) != [0] + [4] * (args.nodes - 1):
                failures.append("round %d: exit codes %s, not one 0 and the rest 4" % (r, codes))
            if upgraded != [code == 0 for code in codes]:
                failures.append("round %d: upgraded %s for exit codes %s" % (r, upgraded, codes))
        with open(os.path.join(shared, "dupes.dat"), "rb") as f:
            dupes = f.read()
        with open(os.path.join(shared, "tn.log"), "rb") as f:
            log = f.read().decode("latin-1")
    finally:
        shutil.rmtree(shared, ignore_errors=True)

    fields = [dupes[i:i + 12] for i in range(0, len(dupes), RECORD)]
    expected = [d.encode().ljust(12) for d in digits]
    if len(dupes) != RECORD * args.rounds or fields != expected:
        failures.append("records %s, expected %s" % (fields, expected))
    validated = re.findall(r"\*TN\* - VALIDATED     - ", log)
    dupe_lines = re.findall(r"\*TN\* - PHONE DUPE    - ", log)
    if len(validated) != args.rounds or len(dupe_lines) != args.rounds * (args.nodes - 1):
        failures.append("%d VALIDATED and %d PHONE DUPE lines" % (len(validated), len(dupe_lines)))
    print("%d records, %d VALIDATED lines, %d PHONE DUPE lines" %
          (len(fields), len(validated), len(dupe_lines)))
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    child_guard.guard_children()
    sys.exit(main())
