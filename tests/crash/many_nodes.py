#!/usr/bin/env python3
"""Sixteen board nodes validating sixteen callers at the same moment, with
real processes: for each node a door (tornelle) and a simulator
(tornelle-sim) that plays its modem and caller, all nodes sharing one
duplicate-number file and one log. Repeated for a few rounds; afterwards
every record is present and whole, every log line is whole, and the log's
header block is there once.

  many_nodes.py TORNELLE TORNELLE_SIM [--nodes N] [--rounds R]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import child_guard  # beside this script

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECORD = 60
SCENARIO = """start online 2400
connect-rate 2400
echo on
caller-pause 0.1s
typing 1ms
dial default connect 2400 after 1s
script first-call
  expect ">: "
  send "1\\r"
  expect "<Y/N>"
  send "N\\r"
  expect "Press <ENTER>."
  send "\\r"
end
script call-back
  expect "Please enter your password carefully: "
  send "secret\\r"
end
"""
LOG_LINE = re.compile(r"^\+ \d\d-\d\d \d\d:\d\d \*TN\* - VALIDATED     - Caller \d\d at 55\d{5}$")


def drop_file(node, number):
    with open(os.path.join(SOURCE_DIR, "tests", "data", "exitinfo_record.bin"), "rb") as f:
        record = bytearray(f.read())
    name = b"Caller %02d" % node
    record[241:277] = bytes([len(name)]) + name.ljust(35, b"\0")
    record[319:332] = bytes([len(number)]) + number.encode().ljust(12, b"\0")
    return bytes(record)


def config(shared, port):
    return ("SYSOPNAME Jane Sysop\r\nLOGPATH %s/tn.log\r\nUSERDIR %s/dupes.dat\r\n"
            "USERTIMEOUT 60\r\nMODEMTIMEOUT 20\r\nMAXATTEMPTS 2\r\nMODEMRESET ATZ|\r\n"
            "MODEMINIT ATE1V1|\r\nDIALPREFIX ATDT\r\nQUICKPHONE DATAPHONE\r\n"
            "VALIDGOODBYE valid.txt\r\nINVALIDGOODBYE valid.txt\r\nSECLEVEL 50\r\n"
            "PORTDEVICE rfc2217://127.0.0.1:%d\r\n" % (shared, shared, port))


def start_simulator(sim, node_dir):
    port_file = os.path.join(node_dir, "sim.port")
    proc = subprocess.Popen([sim, "--scenario", os.path.join(node_dir, "call.scn"),
                             "--port-file", port_file, "--log", os.path.join(node_dir, "sim.log")],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(500):
        if os.path.exists(port_file):
            with open(port_file) as f:
                return proc, int(f.read())
        time.sleep(0.01)
    proc.kill()
    raise RuntimeError("the simulator gave no port")


def set_up_node(sim, shared, node_dir, node, number):
    """A node directory whose caller has `number` on file, with its own
    simulator started; returns (node_dir, simulator process)."""
    os.makedirs(node_dir)
    with open(os.path.join(node_dir, "call.scn"), "w") as f:
        f.write(SCENARIO)
    with open(os.path.join(node_dir, "exitinfo.bbs"), "wb") as f:
        f.write(drop_file(node, number))
    with open(os.path.join(node_dir, "valid.txt"), "w") as f:
        f.write("Welcome.\r\n")
    sim_proc, port = start_simulator(sim, node_dir)
    with open(os.path.join(node_dir, "tn.cfg"), "w") as f:
        f.write(config(shared, port))
    return node_dir, sim_proc


def run_doors(door, nodes):
    """Starts a door in each of `nodes` at once; their exit codes, once all
    have ended and the simulators are stopped."""
    doors = [subprocess.Popen([door], cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL) for d, _ in nodes]
    codes = [p.wait(timeout=120) for p in doors]
    for _, sim_proc in nodes:
        sim_proc.terminate()
        sim_proc.wait()
    return codes


def run_round(door, sim, shared, nodes, round_number):
    procs = []
    numbers = []
    for node in range(nodes):
        node_dir = os.path.join(shared, "node%02d-%d" % (node, round_number))
        number = "55%d-%02d%02d" % (round_number, node, node)
        numbers.append(number)
        procs.append(set_up_node(sim, shared, node_dir, node, number))
    return run_doors(door, procs), numbers


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("door")
    parser.add_argument("sim")
    parser.add_argument("--nodes", type=int, default=16)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    shared = tempfile.mkdtemp(prefix="tornelle-nodes-")
    failures = []
    expected = []
    try:
        for r in range(args.rounds):
            started = time.monotonic()
            codes, numbers = run_round(os.path.abspath(args.door), os.path.abspath(args.sim),
                                       shared, args.nodes, r)
            print("round %d: exit codes %s in %.1f s" % (r, codes, time.monotonic() - started))
            if any(codes):
                failures.append("round %d: exit codes %s" % (r, codes))
            # The records hold the digits alone.
            expected += [n.replace("-", "").encode().ljust(12) for n in numbers]
        with open(os.path.join(shared, "dupes.dat"), "rb") as f:
            dupes = f.read()
        with open(os.path.join(shared, "tn.log"), "rb") as f:
            log = f.read().decode("latin-1")
    finally:
        shutil.rmtree(shared, ignore_errors=True)

    if len(dupes) != RECORD * len(expected):
        failures.append("duplicate-number file holds %d bytes, not %d" %
                        (len(dupes), RECORD * len(expected)))
    records = [dupes[i:i + RECORD] for i in range(0, len(dupes), RECORD)]
    fields = sorted(r[:12] for r in records)
    if fields != sorted(expected):
        failures.append("records %s, expected %s" % (fields, sorted(expected)))
    for r in records:
        if len(r) != RECORD or r[58:60] != b"\0\0" or not r[13:22].startswith(b"Caller "):
            failures.append("torn record %r" % r)
    if log.count("Log File") != 1:
        failures.append("%d header blocks" % log.count("Log File"))
    body = log.split("\r\n")
    lines = [l for l in body if "*TN*" in l]
    bad = [l for l in lines if not LOG_LINE.match(l)]
    if len(lines) != len(expected) or bad:
        failures.append("%d log lines for %d runs; not whole: %s" % (len(lines), len(expected), bad))
    print("%d records, %d log lines, %d header block(s)" %
          (len(records), len(lines), log.count("Log File")))
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    child_guard.guard_children()
    sys.exit(main())
