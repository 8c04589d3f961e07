#!/usr/bin/env python3
"""Which folders of src/ include which.

Prints one line per folder with the folders it includes and how often,
lowest layer first. With --check it also fails (exit status 1) when a
folder includes one above it in the order docs/ARCHITECTURE.md documents
(its table of folders, lowest first; the programs' own files in src/
itself sit above them all), when a folder is missing from that table,
when two folders include each other, directly or through others, or when
the platform layer includes anything but itself. Folders outside src/
(the simulator) are not in the order; tests (*_test.cc) do not count.

    scripts/include_graph.py [--check] [--order ARCHITECTURE.md] [SRC_DIR]
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# A row of the table of folders: | `folder/` | its job |
FOLDER_ROW = re.compile(r"^\|\s*`([a-z_/]+)/`\s*\|")
# The platform layer is the bottom: its interfaces, models and Linux side
# include nothing but the platform. Its fakes for tests may add GoogleTest.
PLATFORM = "platform"
# The programs' main files, in src/ itself.
PROGRAMS = "."


def folder_graph(root):
    edges = collections.defaultdict(collections.Counter)
    for directory, _, files in os.walk(root):
        for name in files:
            if not name.endswith((".h", ".cc")) or name.endswith("_test.cc"):
                continue
            path = os.path.join(directory, name)
            source = os.path.dirname(os.path.relpath(path, root)) or PROGRAMS
            edges.setdefault(source, collections.Counter())
            with open(path, encoding="utf-8", errors="replace") as text:
                for line in text:
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = os.path.dirname(match.group(1)) or PROGRAMS
                    if target != source:
                        edges[source][target] += 1
    return dict(edges)


def documented_order(architecture):
    """The folders of the document's table, lowest first."""
    with open(architecture, encoding="utf-8") as text:
        return [m.group(1) for m in map(FOLDER_ROW.match, text) if m]


def cycles(edges):
    """Every strongly connected group of more than one folder (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in edges.get(node, {}):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def layers(edges):
    """Folders in an order where each comes after everything it includes."""
    order, seen = [], set()

    def place(node, path):
        if node in seen or node in path:
            return
        for target in sorted(edges.get(node, {})):
            place(target, path | {node})
        seen.add(node)
        order.append(node)

    for node in sorted(edges):
        place(node, frozenset())
    return order


def platform_leaks(edges):
    leaks = []
    for source, targets in edges.items():
        if source.split("/")[0] != PLATFORM:
            continue
        for target in targets:
            if target.split("/")[0] != PLATFORM:
                leaks.append(f"{source} includes {target}")
    return leaks


def order_breaks(edges, order, root):
    """Includes of a folder above the including one, and folders not placed."""
    rank = {folder: place for place, folder in enumerate(order)}
    rank[PROGRAMS] = len(order)
    problems = [f"{source} is not in the documented order" for source in sorted(edges)
                if source not in rank]
    for source in sorted(edges):
        for target in sorted(edges[source]):
            if target not in rank:
                if os.path.isdir(os.path.join(root, target)):
                    problems.append(f"{target} is not in the documented order")
                continue  # outside src/
            if source in rank and rank[target] > rank[source]:
                problems.append(f"{source} includes {target}, which is above it")
    return sorted(set(problems))


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    architecture = None
    if "--order" in args:
        at = args.index("--order")
        architecture = args[at + 1]
        del args[at:at + 2]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "src")
    if architecture is None:
        architecture = os.path.join(root, "..", "docs", "ARCHITECTURE.md")
    edges = folder_graph(root)
    for folder in layers(edges):
        targets = ", ".join(f"{t}({n})" for t, n in sorted(edges.get(folder, {}).items()))
        print(f"{folder:18} -> {targets}")
    order = documented_order(architecture)
    problems = [" <-> ".join(group) for group in cycles(edges)] + platform_leaks(edges)
    problems += order_breaks(edges, order, root) if order else [f"no table of folders in {architecture}"]
    for problem in problems:
        print("problem:", problem)
    return 1 if check and problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
