"""Files dragged onto a window from another X client: a GTK drag source offering text/uri-list,
as a file manager does (tests/window/drag_source.py), pressed and moved with xdotool."""

import subprocess
import time
from contextlib import contextmanager

from .media import ROOT
from .poll import Failed, wait_for, within
from .screen import geometry, run, windows_named

DRAG_SOURCE = ROOT / "tests" / "window" / "drag_source.py"


def gtk_for_python():
    """Whether the drag source can run: it needs Debian's python3-gi and gir1.2-gtk-3.0."""
    return subprocess.run(["/usr/bin/python3", "-c",
                           "import gi; gi.require_version('Gtk', '3.0')"],
                          capture_output=True).returncode == 0


@contextmanager
def drag_source(paths=()):
    """A drag source offering `paths`, shown for as long as the block runs: its window, or None
    if it did not come up."""
    source = subprocess.Popen(["/usr/bin/python3", str(DRAG_SOURCE), *map(str, paths)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        try:
            window = wait_for("the drag source", lambda: windows_named("^drag source$"), 10)[0]
        except Failed:
            window = None
        yield window
    finally:
        source.terminate()
        source.wait()


def drag_onto(paths, to_x, to_y):
    """Shows a drag source offering `paths`, presses on it and moves the pointer in steps to
    (to_x, to_y), where it lets go. False if the source did not come up."""
    with drag_source(paths) as window:
        if window is None:
            return False
        g = geometry(window)
        x, y = g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2
        run("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
        # A hand's steps: GTK starts the drag once the pointer has moved past its threshold with
        # the button held, then follows it to the window under it.
        for step in range(1, 11):
            run("xdotool", "mousemove", str(x + step * 4), str(y + step * 4))
            time.sleep(0.05)
        for step in range(1, 11):
            run("xdotool", "mousemove", str(x + (to_x - x) * step // 10),
                str(y + (to_y - y) * step // 10))
            time.sleep(0.05)
        run("xdotool", "mouseup", "1")
        time.sleep(0.5)  # the source answers the drop's request for the files before it goes
        return True


def drag_until(paths, to_x, to_y, condition, tries=3):
    """drag_onto until `condition` holds within 10 s of a drop: a drag that the window did not
    get (the pointer outran it) is simply made again. Whether it came to hold."""
    for _ in range(tries):
        if drag_onto(paths, to_x, to_y) and within(10, condition):
            return True
    return False
