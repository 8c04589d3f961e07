"""Every process a test script starts ends with the script, however the
script ends (a CTest time-out's SIGKILL included): the script's environment
gets a mark that every process it starts inherits, and a guard left behind
kills whatever still carries the mark once the script is gone. The test
programs' main does the same (src/testing/child_guard.h)."""
import os
import select
import time

VARIABLE = "TORNELLE_TEST_OWNER"


def kill_marked(mark):
    """Kills the other processes whose environment holds the mark; how many."""
    entry = ("%s=%s" % (VARIABLE, mark)).encode()
    killed = 0
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if entry not in f.read().split(b"\0"):
                    continue
            os.kill(int(name), 9)
            killed += 1
        except OSError:
            pass
    return killed


def guard_children():
    """Marks this script's children and leaves the guard that ends them."""
    if VARIABLE in os.environ:
        return
    owner = os.getpid()
    mark = "%d.%d" % (owner, time.time())
    os.environ[VARIABLE] = mark
    watch = os.pidfd_open(owner)
    first = os.fork()
    if first:
        os.close(watch)
        os.waitpid(first, 0)
        return
    if os.fork():
        os._exit(0)
    # The guard: a session of its own, none of the script's descriptors.
    os.setsid()
    os.dup2(watch, 3)
    os.closerange(4, 65536)
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    select.select([3], [], [])
    for _ in range(50):
        if kill_marked(mark) == 0:
            break
        time.sleep(0.02)
    os._exit(0)
