#!/usr/bin/env python3
"""Plants small faults, one at a time, and sees whether the tests notice.

For a folder's non-test sources (no *_test.*, no testing/ folders) it lists
every place where one small fault fits: a comparison or condition turned,
a call deleted, a constant moved by one, a string changed. It samples some
of them, and for each one writes the fault into the source, rebuilds the
tests and the programs, runs the fast tests, and puts the file back.

    scripts/mutate.py [--build DIR] [--sample N] [--seed S] [--jobs J]
                      [--workers W] [--only ID ...] [--beside-only] [--list]
                      [--restore] FOLDER ...

The fast tests (`ctest -LE process`) run in two steps: first the tests
that sit beside the mutated folder's sources (chosen by their suite
names), and, when those pass, all the others. A fault that passes both has
survived; --beside-only stops after the first step, for a quick survey. A
test that fails counts only when it fails again run alone, so a test that
is slow under load catches nothing by chance. A fault that does not
compile does not count.

The file is put back after each fault, also when the run is interrupted; a
journal in the build directory lets the next run (or --restore) put back a
file left behind by a run that was killed outright. Results go to
BUILD/mutate-results.jsonl, one line per fault.

With --workers W (as root), W faults are tried at once, each in a copy of
the tree and its build directory (in --worker-dir) seen at the tree's own
path through a private bind mount, so that the copied build stays valid;
the mounts end with the workers.
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["tornelle_tests", "tornelle", "tornelle-sim"]
# Built once before the faults: its tests carry the label process and are
# not run, but CTest stands in a failing test for a test program not built.
E2E_TARGET = "tornelle_e2e_tests"
TEST_BINARY = "tornelle_tests"

COMPARISONS = {"==": "!=", "!=": "==", "<": "<=", "<=": "<", ">": ">=", ">=": ">",
               "&&": "||", "||": "&&"}
# A binary operator between blanks, as the formatter writes it; template
# brackets and shifts never stand alone like this.
OPERATOR = re.compile(r"(?<= )(==|!=|<=|>=|<|>|&&|\|\|)(?= )")
NUMBER = re.compile(r"(?<![\w.'])(0[xX][0-9a-fA-F]+|\d+)(?:[uUlL]*)(?![\w.'])")
BOOLEAN = re.compile(r"\b(true|false)\b")
# A statement that is a call and nothing else: f(x); a.b(x); p->f(x); ns::f(x);
CALL = re.compile(r"^(\s*)([A-Za-z_][\w:]*(?:(?:\.|->)[A-Za-z_]\w*)*)\(.*\);\s*$")
KEYWORDS = {"return", "if", "while", "for", "switch", "case", "delete", "throw", "sizeof",
            "static_assert", "co_return", "using", "typedef", "new", "assert"}
MACROS = re.compile(r"^\s*#")
PURE_VIRTUAL = re.compile(r"\)\s*(const\s*)?= 0;")


def sources(folder):
    """The folder's non-test sources, sorted."""
    found = []
    for directory, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if d != "testing")
        for name in sorted(files):
            if not name.endswith((".cc", ".h")) or re.search(r"_test\.(cc|h)$", name):
                continue
            found.append(os.path.join(directory, name))
    return found


def code_spans(line):
    """Splits a line into ('code'|'string'|'char', text) pieces; a comment ends it."""
    pieces, i, start = [], 0, 0
    while i < len(line):
        c = line[i]
        if line.startswith("//", i):
            break
        # A quote, unless it is a digit separator (1'000).
        if c in "\"'" and not (c == "'" and 0 < i < len(line) - 1 and line[i - 1].isdigit()
                                and line[i + 1].isdigit()):
            if i > start:
                pieces.append(("code", start, line[start:i]))
            j = i + 1
            while j < len(line) and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            j = min(j + 1, len(line))
            pieces.append(("string" if c == '"' else "char", i, line[i:j]))
            i = start = j
            continue
        i += 1
    end = line.find("//", start) if "//" in line[start:] else len(line)
    if start < end:
        pieces.append(("code", start, line[start:end]))
    return pieces


def changed_string(literal, rng_key):
    """A string literal with one small change, or None."""
    body = literal[1:-1]
    if not body:
        return '"x"'
    if len(body) >= 2 and rng_key % 2 == 0:
        return '"' + body[:-1] + '"' if not body.endswith("\\") else None
    # Change one plain letter or digit in the middle.
    positions = [k for k, ch in enumerate(body) if ch.isalnum() and (k == 0 or body[k - 1] != "\\")]
    if not positions:
        return '"' + body + 'x"'
    k = positions[len(positions) // 2]
    ch = body[k]
    new = ch.swapcase() if ch.isalpha() else str((int(ch) + 1) % 10)
    return '"' + body[:k] + new + body[k + 1:] + '"'


def moved_number(text):
    """The literal one up (even values one down, so 0 and 1 swap roles)."""
    if text.lower().startswith("0x"):
        base, shown = 16, lambda v: hex(v)
    elif len(text) > 1 and text.startswith("0"):
        base, shown = 8, lambda v: "0%o" % v
    else:
        base, shown = 10, str
    value = int(text, base)
    return shown(value + 1 if value == 0 or value % 2 else value - 1)


def mutants_of(path):
    """Every fault that fits in the file, as dicts."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    in_block_comment = False

    def add(number, kind, column, old, new, replaced):
        found.append({"file": os.path.relpath(path, ROOT), "line": number + 1, "column": column,
                      "kind": kind, "old": old, "new": new, "text": replaced})

    for number, line in enumerate(lines):
        stripped = line.strip()
        if in_block_comment:
            in_block_comment = "*/" not in line
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in line
            continue
        if MACROS.match(line) or 'R"' in line or stripped.startswith("//"):
            continue
        for kind, start, text in code_spans(line):
            if kind == "string":
                if "extern" in line or "_Pragma" in line:
                    continue
                new = changed_string(text, number + start)
                if new and new != text:
                    add(number, "string", start, text, new,
                        line[:start] + new + line[start + len(text):])
                continue
            if kind == "char":
                continue
            for m in OPERATOR.finditer(text):
                at = start + m.start()
                op = m.group(1)
                add(number, "comparison", at, op, COMPARISONS[op],
                    line[:at] + COMPARISONS[op] + line[at + len(op):])
            for m in BOOLEAN.finditer(text):
                at = start + m.start()
                new = "false" if m.group(1) == "true" else "true"
                add(number, "constant", at, m.group(1), new,
                    line[:at] + new + line[at + len(m.group(1)):])
            if PURE_VIRTUAL.search(text):
                continue
            for m in NUMBER.finditer(text):
                at = start + m.start(1)
                old = m.group(1)
                new = moved_number(old)
                add(number, "constant", at, old, new, line[:at] + new + line[at + len(old):])
        m = CALL.match(line) if path.endswith(".cc") else None
        if m and m.group(2).split("::")[0] not in KEYWORDS and not stripped.startswith("}"):
            add(number, "call", len(m.group(1)), stripped, ";", m.group(1) + ";")
    # One fault of each kind per line, so that tables of numbers do not
    # outweigh the code: the middle one of the line's places.
    by_line = {}
    for m in found:
        by_line.setdefault((m["line"], m["kind"]), []).append(m)
    return [places[len(places) // 2] for places in by_line.values()]


def mutant_id(m):
    return "%s:%d:%d:%s" % (m["file"], m["line"], m["column"], m["kind"])


class Journal:
    """Puts files back: after each fault, on a signal, and after a kill."""

    def __init__(self, build):
        self.path = os.path.join(build, "mutate-journal")
        self.saved = None

    def recover(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, encoding="utf-8") as f:
            entry = json.load(f)
        with open(entry["file"], "w", encoding="utf-8") as f:
            f.write(entry["original"])
        os.remove(self.path)
        print("put back %s, left mutated by an earlier run" % entry["file"], file=sys.stderr)

    def plant(self, path, original, mutated):
        with open(self.path + ".new", "w", encoding="utf-8") as f:
            json.dump({"file": path, "original": original}, f)
        os.replace(self.path + ".new", self.path)
        self.saved = (path, original)
        with open(path, "w", encoding="utf-8") as f:
            f.write(mutated)

    def restore(self):
        if self.saved is None:
            return
        path, original = self.saved
        with open(path, "w", encoding="utf-8") as f:
            f.write(original)
        self.saved = None
        if os.path.exists(self.path):
            os.remove(self.path)


def suites_beside(folder):
    """The GoogleTest suite names of the test files in and below `folder`."""
    names = set()
    for directory, _, files in os.walk(folder):
        for name in files:
            if not name.endswith("_test.cc"):
                continue
            with open(os.path.join(directory, name), encoding="utf-8") as f:
                names.update(re.findall(r"^TEST(?:_F|_P)?\(\s*(\w+)", f.read(), re.M))
    return sorted(names)


RUNNING = []  # the child running now, so an interruption can end it


def stop_running():
    for child in RUNNING:
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        child.wait()
    RUNNING.clear()


def run(command, cwd, timeout):
    """Runs `command` in a process group of its own; (exit code or 'timeout', output)."""
    child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             start_new_session=True)
    RUNNING.append(child)
    try:
        out, _ = child.communicate(timeout=timeout)
        return child.returncode, out.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return "timeout", ""
    finally:
        stop_running()


def build(args, extra=()):
    code, out = run(["cmake", "--build", args.build, "-j", str(args.jobs), "--target"] + TARGETS +
                    list(extra), ROOT, 1800)
    return code == 0, out


def failed_tests(out):
    """The tests CTest's summary lists as failed; a parameterised test's name
    is followed by its parameter ("  # GetParam() = ...")."""
    return sorted(set(re.findall(r"^\s*\d+ - (\S+)(?:\s+# .*?)? \((?!Not Run|Disabled|Skipped)",
                                 out, re.M)))


def ctest(args, extra):
    """Runs CTest as the fast tests run (each test a process of its own)."""
    return run(["ctest", "-LE", "process", "-j", str(args.jobs), "--timeout",
                str(args.test_timeout), "--stop-on-failure"] + extra, args.build,
               args.test_timeout * 20)


def confirmed(args, tests):
    """The tests among `tests` that fail again when run alone: a test that
    fails only now and then under load proves nothing."""
    again = []
    for name in tests:
        code, _ = ctest(args, ["-R", "^%s$" % re.escape(name)])
        if code != 0:
            again.append(name)
    return again


def test(args, folder):
    """'killed', the step that caught it and the failing tests, or 'survived'."""
    suites = suites_beside(os.path.join(ROOT, folder))
    steps = [("beside", ["-R", "(^|/)(%s)\\." % "|".join(suites)])] if suites else []
    if not args.beside_only:
        # What the tests beside did not catch, the others may.
        steps.append(("all", ["-E", steps[0][1][1]] if steps else []))
    for step, extra in steps:
        for _attempt in range(2):
            code, out = ctest(args, extra)
            if code == 0:
                break
            failing = failed_tests(out)
            caught = confirmed(args, failing) if failing else [str(code)]
            if caught:
                return "killed", step, caught
            print("  (%s failed once and then passed alone)" % ", ".join(failing), flush=True)
    return "survived", "", []


def try_faults(args, plan, results_path):
    """Plants, builds and tests each fault of `plan` in turn; the tally."""
    journal = Journal(args.build)
    tally = {}
    try:
        with open(results_path, "a", encoding="utf-8") as results:
            for index, (folder, m) in enumerate(plan, 1):
                path = os.path.join(ROOT, m["file"])
                with open(path, encoding="utf-8") as f:
                    original = f.read()
                lines = original.split("\n")
                lines[m["line"] - 1] = m["text"]
                started = time.time()
                journal.plant(path, original, "\n".join(lines))
                try:
                    built, _ = build(args)
                    if built:
                        outcome, step, tests = test(args, folder)
                    else:
                        outcome, step, tests = "not compiled", "", []
                finally:
                    journal.restore()
                counts = tally.setdefault(folder, {})
                counts[outcome] = counts.get(outcome, 0) + 1
                record = dict(m, id=mutant_id(m), folder=folder, outcome=outcome, step=step,
                              tests=tests[:5], seconds=round(time.time() - started, 1))
                del record["text"]
                results.write(json.dumps(record) + "\n")
                results.flush()
                print("[%d/%d] %-12s %s  %s -> %s %s" %
                      (index, len(plan), outcome, mutant_id(m), m["old"], m["new"],
                       ("(" + ", ".join(tests[:2]) + ")") if tests else ""), flush=True)
    finally:
        journal.restore()
    return tally


def copy_tree(args, destination):
    """A copy of the tree with its build directory, times kept, other
    build directories and the workers' own left out."""
    if os.path.exists(destination):
        shutil.rmtree(destination)
    os.makedirs(destination)
    build = os.path.relpath(args.build, ROOT)
    skip = ["--exclude=./build-*", "--exclude=./" + os.path.relpath(args.worker_dir, ROOT)]
    if not build.startswith("build"):
        skip.append("--exclude=./build")
    pack = subprocess.Popen(["tar", "-C", ROOT, "-c"] + skip + ["."], stdout=subprocess.PIPE)
    subprocess.run(["tar", "-C", destination, "-x"], stdin=pack.stdout, check=True)
    pack.wait()


def run_workers(args, plan, results_path):
    """Splits `plan` among args.workers copies of the tree, each seen at the
    tree's path in a mount namespace of its own; the merged tally."""
    if os.geteuid() != 0:
        sys.exit("--workers needs root (a private bind mount for each copy)")
    if os.path.relpath(args.build, ROOT).startswith(".."):
        sys.exit("--workers needs the build directory inside the tree")
    children, outputs = [], []
    for k in range(args.workers):
        share = plan[k::args.workers]
        if not share:
            continue
        home = os.path.join(args.worker_dir, "w%d" % k)
        copy_tree(args, os.path.join(home, "tree"))
        with open(os.path.join(home, "plan.json"), "w", encoding="utf-8") as f:
            json.dump(share, f)
        output = os.path.join(home, "results.jsonl")
        if os.path.exists(output):
            os.remove(output)
        outputs.append(output)
        command = ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                   'mount --bind "$0" "$1" && shift 2 && exec "$@"',
                   os.path.join(home, "tree"), ROOT, sys.executable,
                   os.path.join(ROOT, "scripts", "mutate.py"), "--worker-plan",
                   os.path.join(home, "plan.json"), "--results", output, "--build", args.build,
                   "--jobs", str(args.jobs), "--test-timeout", str(args.test_timeout)]
        if args.beside_only:
            command.append("--beside-only")
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 start_new_session=True)
        children.append((k, child))

    def relay(k, child):
        for line in child.stdout:
            print("w%d %s" % (k, line.decode(errors="replace").rstrip()), flush=True)

    relays = [threading.Thread(target=relay, args=pair) for pair in children]
    for thread in relays:
        thread.start()
    try:
        for _, child in children:
            child.wait()
    finally:
        for _, child in children:
            if child.poll() is None:
                os.killpg(child.pid, signal.SIGTERM)
                child.wait()
        for thread in relays:
            thread.join()
    tally = {}
    with open(results_path, "a", encoding="utf-8") as results:
        for output in outputs:
            if not os.path.exists(output):
                continue
            with open(output, encoding="utf-8") as f:
                for line in f:
                    results.write(line)
                    record = json.loads(line)
                    counts = tally.setdefault(record["folder"], {})
                    counts[record["outcome"]] = counts.get(record["outcome"], 0) + 1
    return tally


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folders", nargs="*", help="folders such as src/platform or sim")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--sample", type=int, default=150, help="faults per folder")
    parser.add_argument("--seed", type=int, default=18)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--workers", type=int, default=1, help="faults tried at once")
    parser.add_argument("--worker-dir", default="/tmp/tornelle-mutate",
                        help="where the workers' copies of the tree go")
    parser.add_argument("--worker-plan", help=argparse.SUPPRESS)
    parser.add_argument("--test-timeout", type=int, default=120, help="seconds per test")
    parser.add_argument("--only", nargs="+", default=[], help="fault ids to run")
    parser.add_argument("--beside-only", action="store_true",
                        help="a quick survey: only the tests beside the folder")
    parser.add_argument("--list", action="store_true", help="list the sample and stop")
    parser.add_argument("--restore", action="store_true", help="only put back a mutated file")
    parser.add_argument("--results", help="results file (default BUILD/mutate-results.jsonl)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.worker_dir = os.path.abspath(args.worker_dir)
    journal = Journal(args.build)
    journal.recover()
    if args.restore:
        return 0
    if args.worker_plan:
        with open(args.worker_plan, encoding="utf-8") as f:
            plan = [tuple(entry) for entry in json.load(f)]
        signal.signal(signal.SIGTERM, lambda signum, _frame: (stop_running(), journal.restore(),
                                                             sys.exit(128 + signum)))
        try_faults(args, plan, args.results)
        return 0
    if not args.folders:
        parser.error("name at least one folder")

    def put_back_and_leave(signum, _frame):
        stop_running()
        journal.restore()
        print("\ninterrupted; every file is as it was", file=sys.stderr)
        sys.exit(128 + signum)

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, put_back_and_leave)

    results_path = args.results or os.path.join(args.build, "mutate-results.jsonl")
    plan = []
    for folder in args.folders:
        folder = os.path.relpath(os.path.abspath(folder), ROOT)
        candidates = [m for path in sources(os.path.join(ROOT, folder)) for m in mutants_of(path)]
        if args.only:
            chosen = [m for m in candidates if mutant_id(m) in args.only]
        else:
            chosen = random.Random(args.seed).sample(candidates,
                                                     min(args.sample, len(candidates)))
            chosen.sort(key=lambda m: (m["file"], m["line"], m["column"]))
        print("%s: %d places, %d chosen" % (folder, len(candidates), len(chosen)))
        plan += [(folder, m) for m in chosen]
    if args.list:
        for _, m in plan:
            print("%s  %s -> %s" % (mutant_id(m), m["old"], m["new"]))
        return 0

    ok, out = build(args, [E2E_TARGET])
    if not ok:
        print(out[-3000:])
        print("the unmutated sources do not build", file=sys.stderr)
        return 1
    # Without a fault every fast test must pass, or a failure would say
    # nothing: one run of them all covers every folder's steps.
    code, out = ctest(args, [])
    if code != 0:
        failing = failed_tests(out)
        print("without a fault these tests fail: %s" % (", ".join(failing) or code),
              file=sys.stderr)
        return 1
    if args.workers > 1:
        tally = run_workers(args, plan, results_path)
    else:
        try:
            tally = try_faults(args, plan, results_path)
        finally:
            build(args)  # the build directory holds the real programs again
    print()
    for folder, counts in tally.items():
        compiled = counts.get("killed", 0) + counts.get("survived", 0)
        share = 100.0 * counts.get("killed", 0) / compiled if compiled else 0.0
        print("%s: %d planted, %d not compiled, %d caught, %d survived (%.0f %% caught)" %
              (folder, sum(counts.values()), counts.get("not compiled", 0),
               counts.get("killed", 0), counts.get("survived", 0), share))
    print("results: " + results_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
