"""The X display as a person meets it: windows, keys, clicks, and the text a screenshot shows.

Keys and clicks go through xdotool (XTEST); what is on screen is read back with tesseract.
Screenshots land in `shots`, set once by the suite.
"""

import re
import subprocess
import time
from pathlib import Path

from .poll import Failed, wait_for

shots = Path("build/screenshots")


def run(*args, check=True, **kwargs):
    return subprocess.run(args, check=check, capture_output=True, text=True, **kwargs)


def xdotool(*args):
    return run("xdotool", *args, check=False).stdout.strip()


def key(*keys):
    for name in keys:
        run("xdotool", "key", "--clearmodifiers", name)
        time.sleep(0.05)


def click(x, y, repeat=1, delay_ms=80):
    """A left click at a point of the screen."""
    args = ["xdotool", "mousemove", str(x), str(y), "click"]
    if repeat > 1:
        args += ["--repeat", str(repeat), "--delay", str(delay_ms)]
    run(*args, "1")


def windows_named(pattern, pid=None):
    """Visible windows whose name matches the regex `pattern`, of one process if `pid` is given."""
    args = ["search", "--onlyvisible", "--name", pattern]
    if pid is not None:
        args = ["search", "--all", "--onlyvisible", "--pid", str(pid), "--name", pattern]
    return [w for w in xdotool(*args).split() if w]


def first_window(pattern, pid=None):
    return (windows_named(pattern, pid) or [None])[0]


def wait_window(what, pattern, timeout=30.0, pid=None):
    return wait_for(what, lambda: first_window(pattern, pid), timeout)


def wait_no_window(what, pattern, timeout=10.0):
    wait_for(what, lambda: not windows_named(pattern), timeout)


def activate(window):
    run("xdotool", "windowactivate", "--sync", window, check=False)


def active_window():
    return xdotool("getactivewindow")


def window_name(window):
    return xdotool("getwindowname", window)


def geometry(window):
    """X, Y, WIDTH, HEIGHT as xdotool reports them; read afresh, the window may still move."""
    values = dict(line.split("=", 1) for line in
                  xdotool("getwindowgeometry", "--shell", window).splitlines())
    return {k: int(v) for k, v in values.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}


def client_origin(window):
    """The top-left corner of the window's client area on the screen. (xwininfo, not xdotool's
    geometry, which counts the title bar twice under openbox.)"""
    info = run("xwininfo", "-id", window).stdout
    x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1)
    y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1)
    return int(x), int(y)


def click_in(window, x, y):
    """A click at a point given relative to the window's client area."""
    origin_x, origin_y = client_origin(window)
    click(origin_x + x, origin_y + y)


def property_text(window, name):
    return run("xprop", "-id", window, name, check=False).stdout


def is_maximized(window):
    state = property_text(window, "_NET_WM_STATE")
    return "MAXIMIZED_VERT" in state and "MAXIMIZED_HORZ" in state


def display_size():
    width, height = xdotool("getdisplaygeometry").split()
    return int(width), int(height)


def screenshot(name, window="root"):
    path = shots / f"{name}.png"
    run("import", "-window", window, str(path))
    return path


def colour_count(window):
    """How many colours the window shows: a web view that drew nothing has one or two."""
    shot = subprocess.run(["import", "-window", window, "png:-"], capture_output=True)
    if shot.returncode != 0 or not shot.stdout:
        return 0
    counted = subprocess.run(["convert", "-", "-format", "%k", "info:"], input=shot.stdout,
                             capture_output=True)
    text = counted.stdout.decode().strip()
    return int(text) if counted.returncode == 0 and text.isdigit() else 0


def ocr(name, crop=None):
    """Reads the text on screen now; `crop` is (x, y, width, height) in screen pixels."""
    path = screenshot(name)
    source = str(path)
    if crop:
        x, y, w, h = crop
        cropped = shots / f"{name}-crop.png"
        run("convert", source, "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(cropped))
        source = str(cropped)
    scaled = shots / f"{name}-ocr.png"
    # Tesseract reads small UI text far better at twice the size.
    run("convert", source, "-resize", "200%", "-colorspace", "Gray", str(scaled))
    text = run("tesseract", str(scaled), "-", "--psm", "6").stdout
    scaled.unlink()
    return " ".join(text.split())


def wait_for_text(name, pattern, timeout=30.0, crop=None):
    """Waits until the screen shows text matching `pattern` (a regex); returns the match."""
    last = [""]

    def seen():
        last[0] = ocr(name, crop)
        return re.search(pattern, last[0])

    try:
        return wait_for(f"the screen to show {pattern!r}", seen, timeout, interval=0.3)
    except Failed as error:
        raise Failed(f"{error}; the screen read: {last[0]!r}") from None
