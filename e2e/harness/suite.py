"""A suite is a list of scenarios, run in order over shared state, each reported on one line.

A scenario is a function of the suite's state that raises `Failed` (or anything else) when a
check does not hold and may return a detail to print. One scenario failing never stops the next:
each begins by putting the program where it needs it. A scenario that needs the program running
(`needs_app`) is skipped when none is.
"""

import shutil
import sys
import tempfile
import time
import traceback
from pathlib import Path

from . import screen, world
from .dialogs import close_stray_dialogs
from .poll import Failed
from .program import stop_encoders


class Scenario:
    def __init__(self, name, body, needs_app):
        self.name, self.body, self.needs_app = name, body, needs_app


def scenario_list():
    """A list and the decorator that appends to it, in the order the scenarios are written."""
    scenarios = []

    def scenario(name, needs_app=True):
        def add(body):
            scenarios.append(Scenario(name, body, needs_app))
            return body
        return add

    return scenarios, scenario


def start(title, shots):
    """Checks the world and makes the screenshot folder; stops the suite with one line if the
    world lacks something."""
    lack = world.missing()
    if lack:
        print(f"{title}: cannot start: {lack}", file=sys.stderr, flush=True)
        sys.exit(2)
    shutil.rmtree(shots, ignore_errors=True)
    shots.mkdir(parents=True)
    screen.shots = shots
    print(f"{title}: {world.summary()}", flush=True)


def chosen(scenarios, words):
    """The scenarios whose names hold one of `words` (all when none is given), in their order:
    to rerun a few while working on them. Later ones may need the state earlier ones leave."""
    return [item for item in scenarios if not words or any(w in item.name for w in words)]


def run(scenarios, state):
    """Runs each scenario in order over `state`; returns the exit code (0: all passed)."""
    passed = failed = skipped = 0
    for item in scenarios:
        if item.needs_app and getattr(state, "app", None) is None:
            print(f"SKIP {item.name}: the program is not running", flush=True)
            skipped += 1
            continue
        started = time.monotonic()
        try:
            detail = item.body(state)
            print(f"PASS {item.name} ({time.monotonic() - started:.1f} s) {detail or ''}",
                  flush=True)
            passed += 1
        except Exception as error:  # noqa: BLE001 - every failure is reported, then the next runs
            failed += 1
            print(f"FAIL {item.name}: {error}", flush=True)
            if not isinstance(error, Failed):
                traceback.print_exc()
            if world.window_manager() is None:
                print("     (the window manager has left the display)", flush=True)
            close_stray_dialogs()
    print(f"\n{passed} of {passed + failed + skipped} scenarios passed; screenshots in "
          f"{screen.shots}")
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed or skipped else 0


def main(title, app, shots, scenarios, words, make_state, work_prefix, lacking=None):
    """A suite's whole run over the program at `app`: the scenarios whose names hold one of
    `words` (all without words), on a state made by `make_state(work)` in a private folder that
    goes afterwards with whatever the run left running. Returns the exit code."""
    if not app.exists():
        print(f"{app} is missing: run make build first", file=sys.stderr)
        return 2
    lack = lacking() if lacking else None
    if lack:
        print(f"{title}: cannot start: {lack}", file=sys.stderr, flush=True)
        return 2
    picked = chosen(scenarios, words)
    if not picked:
        return 0
    start(title, shots)
    work = Path(tempfile.mkdtemp(prefix=work_prefix))
    state = None
    try:
        state = make_state(work)
        return run(picked, state)
    finally:
        if getattr(state, "app", None) is not None:
            state.app.kill()
        if getattr(state, "desktop", None) is not None:
            state.desktop.stop()
        # Jobs are neither waited for nor cancelled when a program is killed: stop their encoders.
        stop_encoders(work)
        shutil.rmtree(work, ignore_errors=True)

