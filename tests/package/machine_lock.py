"""One lock for every test that installs the project's packages on the machine itself.
Such a test compares the machine's packages before and after; two runs on one machine
(two worktrees, two CI jobs) would otherwise see each other's installs and purges. The
lock is a file every run opens by the same name, held with flock while the test runs; the
kernel lets it go when the holder ends, however it ends."""

import contextlib
import fcntl
import os
import sys
import tempfile
import time

LOCK_DIR = "/run/lock" if os.path.isdir("/run/lock") else tempfile.gettempdir()
LOCK_FILE = os.path.join(LOCK_DIR, "kalvora-package-install.lock")
POLL_S = 0.5


@contextlib.contextmanager
def installs_one_run_at_a_time(timeout=1800):
    """Holds the machine's package lock while the block runs; waits (at most `timeout`
    seconds, then fails) while another run holds it."""
    with open(LOCK_FILE, "a") as f:
        deadline = time.monotonic() + timeout
        told = False
        while True:
            try:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise TimeoutError("another run held %s for %d s" % (LOCK_FILE, timeout))
                if not told:
                    print("waiting for another run's package install (%s)" % LOCK_FILE, file=sys.stderr)
                    told = True
                time.sleep(POLL_S)
        try:
            yield
        finally:
            fcntl.flock(f, fcntl.LOCK_UN)
