"""Every wait in the suites is a bounded poll on a condition.

The bounds written in the suites are what an idle machine needs with room to spare. The suites
also run on two cores shared with compilers, where a web page can take half a minute to show:
every bound is stretched by PATIENCE (CLIPSQUEEZE_TEST_PATIENCE, 3 unless set). A passing run
waits no longer for it; only a failing one takes longer to say so.
"""

import os
import time

PATIENCE = float(os.environ.get("CLIPSQUEEZE_TEST_PATIENCE", "3"))


class Failed(Exception):
    """A check that did not hold; its message says what was expected and what was seen."""


def wait_for(what, condition, timeout=30.0, interval=0.1):
    """Polls `condition` until it returns something truthy; fails naming `what` after `timeout`
    (stretched by PATIENCE)."""
    timeout *= PATIENCE
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def within(timeout, condition, what="it"):
    """True once `condition` holds, False if it did not within `timeout` seconds (stretched like
    every bound)."""
    try:
        wait_for(what, condition, timeout)
        return True
    except Failed:
        return False


def holds_for(what, condition, seconds, interval=0.1):
    """Checks that `condition` stays truthy for `seconds`: for things that must not happen.
    (Not stretched: a longer watch would only make the suite slower.)"""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            raise Failed(f"{what} did not hold for {seconds:g} s")
        time.sleep(interval)
    return True
