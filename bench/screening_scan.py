#!/usr/bin/env python3
"""The two scans of the screening on the real door, beside `cat`: the door
refuses the caller's number on the last line of a bad-number list, or on the
last record of a duplicate-number file, of 10^3 to 10^7 entries (and on a
sparse 2 GiB duplicate file whose only record is the last). Time runs from
the Enter that picks the number to the refusal's first line on a
pseudo-terminal; cat's from its start to its end, reading the same file into
/dev/null. Peak memory is the door's VmHWM, read from /proc while it runs
(the rusage of a child forked from this script would count the script's own
pages). Each figure is the median of several runs, door and cat taken turn
about.

  screening_scan.py TORNELLE [--runs N] [--largest 7] [--sparse] [--only TEXT]
"""
import argparse
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NUMBER = b"212-555-1234"
MENU = b"Select a Phone Number or Option: "
REFUSALS = {"bad": b"Your number has been flagged as a BAD number...",
            "dup": b"This Phone Number is already in use."}
HEADER = b"%%% Tornelle 1.15R  -  Bad Number Control File %%%\r\n"


def drop_file():
    with open(os.path.join(SOURCE_DIR, "tests", "data", "exitinfo_record.bin"), "rb") as f:
        record = bytearray(f.read())
    record[0:2] = (2400).to_bytes(2, "little")
    record[319:332] = bytes([len(NUMBER)]) + NUMBER.ljust(12, b"\0")
    return bytes(record)


def record(number):
    field = number.ljust(12)[:12]
    return field + bytes([9]) + b"Jim Other".ljust(35, b"\0") + b"01-02-26" + b"\0" * 4


def write_in_blocks(path, entries, make, last, first=b""):
    with open(path, "wb") as f:
        block = [first]
        for i in range(1, entries):
            block.append(make(i))
            if len(block) >= 65536:
                f.write(b"".join(block))
                block = []
        block.append(last)
        f.write(b"".join(block))


def write_bad_list(path, entries):
    write_in_blocks(path, entries, lambda i: b"905-%d\r\n" % (1000000 + i), NUMBER + b"\r\n",
                    HEADER)


def write_duplicates(path, entries):
    write_in_blocks(path, entries, lambda i: record(b"416-%d" % (1000000 + i)), record(NUMBER))


def write_sparse(path, size):
    last = (size // 60 - 1) * 60  # the last whole record within `size`
    with open(path, "wb") as f:
        f.truncate(last)
        f.seek(last)
        f.write(record(NUMBER))


def config(kind, path, port):
    keyword = "BADNUMBER" if kind == "bad" else "USERDIR"
    return ("SYSOPNAME Jane Sysop\r\nQUICKPHONE DATAPHONE\r\nUSERTIMEOUT 30\r\n"
            "VALIDGOODBYE v.txt\r\nINVALIDGOODBYE v.txt\r\n%s %s\r\nPORTDEVICE %s\r\n"
            % (keyword, path, port))


def high_water_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def door_run(door, node, kind, path):
    master, slave = pty.openpty()
    port = os.ttyname(slave)
    with open(os.path.join(node, "tn.cfg"), "w") as f:
        f.write(config(kind, path, port))
    proc = subprocess.Popen([door], cwd=node, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    seen = b""
    chosen = None
    took = None
    ended = None
    peak = 0.0
    deadline = time.monotonic() + 600
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    seen += os.read(master, 65536)
                except OSError:
                    pass
            if chosen is None and MENU in seen:
                time.sleep(0.2)
                chosen = time.monotonic()
                os.write(master, b"1\r")
            if took is None and chosen is not None and REFUSALS[kind] in seen:
                took = time.monotonic() - chosen
            peak = max(peak, high_water_mib(proc.pid))
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid == proc.pid:
                ended = status, usage
                break
    finally:
        if ended is None:
            proc.kill()
            _, status, usage = os.wait4(proc.pid, 0)
            ended = status, usage
        os.close(master)
        os.close(slave)
    status, usage = ended
    if took is None:
        raise RuntimeError("no refusal; door status %d; it said %r" % (status, seen[-300:]))
    return took, peak


def cat_run(path):
    start = time.monotonic()
    proc = subprocess.Popen(["cat", path], stdout=subprocess.DEVNULL)
    _, status, _ = os.wait4(proc.pid, 0)
    took = time.monotonic() - start
    if status != 0:
        raise RuntimeError("cat failed")
    return took


def measure(door, node, kind, path, runs):
    door_times, door_mib, cat_times, ratios = [], [], [], []
    cat_run(path)  # the file in the page cache for both
    for _ in range(runs):
        t, mib = door_run(door, node, kind, path)
        c = cat_run(path)
        door_times.append(t)
        door_mib.append(mib)
        cat_times.append(c)
        ratios.append(t / c)
    return (statistics.median(door_times), statistics.median(cat_times),
            statistics.median(ratios), max(door_mib))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("door")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--largest", type=int, default=7)
    parser.add_argument("--sparse", action="store_true", help="also a 2 GiB sparse duplicate file")
    parser.add_argument("--only", default="", help="only the scans whose name holds this text")
    args = parser.parse_args()
    door = os.path.abspath(args.door)
    node = tempfile.mkdtemp(prefix="tornelle-scan-")
    try:
        with open(os.path.join(node, "EXITINFO.BBS"), "wb") as f:
            f.write(drop_file())
        with open(os.path.join(node, "v.txt"), "w") as f:
            f.write("bye\r\n")
        print("%-28s %10s %10s %7s %9s" % ("scan", "door ms", "cat ms", "ratio", "door MiB"))
        cases = []
        for exponent in range(3, args.largest + 1):
            cases.append(("bad", "bad list 10^%d lines" % exponent, write_bad_list, 10 ** exponent))
            cases.append(("dup", "dup file 10^%d records" % exponent, write_duplicates,
                          10 ** exponent))
        if args.sparse:
            cases.append(("dup", "dup file 2 GiB sparse", write_sparse, 2 << 30))
        for kind, name, write, size in cases:
            if args.only not in name:
                continue
            path = os.path.join(node, "scanned")
            write(path, size)
            t, c, ratio, mib = measure(door, node, kind, path, args.runs)
            print("%-28s %10.1f %10.1f %7.2f %9.1f" % (name, t * 1e3, c * 1e3, ratio, mib))
            sys.stdout.flush()
            os.unlink(path)
    finally:
        shutil.rmtree(node, ignore_errors=True)


if __name__ == "__main__":
    main()
