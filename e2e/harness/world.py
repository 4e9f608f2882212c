"""What a suite on the display needs around it, checked before its first scenario.

Without a window manager, windows neither maximize nor get a title bar; on a small screen the
crops miss their text; without the font the pages were read in, OCR reads nonsense. Each of
these makes scenarios fail far from the cause, so a suite stops first with one line that names
what is missing.
"""

import os
import re
import shutil
import socket
import subprocess

from .media import ROOT

MIN_SCREEN = (1600, 1000)  # the private display's size, on which the crops and clicks are set
OCR_FONT = "DejaVu Sans"  # what sans-serif must be: the text the suites read is set in it
TOOLS = ("xdotool", "xprop", "xwininfo", "xdpyinfo", "xclip", "import", "convert", "tesseract",
         "ffmpeg", "ffprobe", "fc-match")


def _out(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else None


def _bus_reachable(address):
    """Whether the session bus at `address` (its first unix: entry) takes a connection."""
    for entry in address.split(";"):
        kind, _, rest = entry.partition(":")
        if kind != "unix":
            continue
        params = dict(p.split("=", 1) for p in rest.split(",") if "=" in p)
        if "path" in params:
            target = params["path"]
        elif "abstract" in params:
            target = "\0" + params["abstract"]
        else:
            continue
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect(target)
                return True
            except OSError:
                return False
    return False


def missing():
    """The first thing this machine lacks for a suite on the display, or None."""
    absent = [tool for tool in TOOLS if shutil.which(tool) is None]
    if absent:
        return f"tools not installed: {' '.join(absent)} (scripts/install-deps.sh installs them)"
    if not os.environ.get("DISPLAY"):
        return "no display: run it through scripts/with-display.sh"
    info = _out("xdpyinfo")
    if info is None:
        return f"cannot open the display {os.environ['DISPLAY']}"
    if window_manager() is None:
        return f"no window manager holds the display {os.environ['DISPLAY']}"
    size = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", info)
    depth = re.search(r"depth of root window:\s+(\d+) planes", info)
    width, height = (int(size.group(1)), int(size.group(2))) if size else (0, 0)
    if width < MIN_SCREEN[0] or height < MIN_SCREEN[1]:
        return f"the screen is {width}x{height}; the suites need at least " \
               f"{MIN_SCREEN[0]}x{MIN_SCREEN[1]}"
    if not depth or int(depth.group(1)) < 24:
        planes = depth.group(1) if depth else "?"
        return f"the screen has {planes} colour planes; the suites need 24"
    family = (_out("fc-match", "-f", "%{family}", "sans-serif") or "").split(",")[0]
    if family != OCR_FONT:
        return f"sans-serif is {family or 'no font'!r}, not {OCR_FONT!r} (fonts-dejavu-core)"
    languages = (_out("tesseract", "--list-langs") or "").split()
    if "eng" not in languages:
        return "tesseract has no English data (tesseract-ocr-eng)"
    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")
    if not _bus_reachable(address):
        return f"no session bus at {address!r}: run it through scripts/with-display.sh"
    return None


def window_manager():
    """The name of the window manager holding the display, or None."""
    check = subprocess.run([str(ROOT / "scripts" / "with-display.sh"), "--check"],
                           capture_output=True, text=True)
    return check.stdout.strip() if check.returncode == 0 else None


def summary():
    wm = window_manager()
    width, height = (_out("xdotool", "getdisplaygeometry") or "0 0").split()
    return f"display {os.environ.get('DISPLAY')} {width}x{height} with {wm}"
