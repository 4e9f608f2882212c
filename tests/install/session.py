"""What the install and package tests share: the facts of the product as the repository states
them, the installed tree a prefix must hold, and an installed program started as the desktop
starts it (with a startup notification id), its window read back with xprop and driven with
xdotool. Every wait polls a condition with a bound."""

import ctypes
import ctypes.util
import os
import re
import struct
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
# The acceptance suite's harness: one poll, one way through the file dialogs and one reading of
# the window for both suites.
sys.path.insert(0, str(ROOT / "e2e"))
from harness.dialogs import choose_file  # noqa: E402
from harness.log_text import unescape  # noqa: E402
from harness.poll import Failed, wait_for  # noqa: E402
from harness.screen import activate, key, property_text as xprop, xdotool  # noqa: E402

APP_ID = "com.clipsqueeze.desktop"
WM_CLASS = (APP_ID, "ClipSqueeze")
TITLE = "ClipSqueeze - Desktop"
# The window's icon images and the theme's folders: every size drawn in icons/.
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
THEME_ICONS = {f"{n}x{n}": n for n in ICON_SIZES} | {"128x128@2": 256}


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\(clipsqueeze VERSION (\d+\.\d+\.\d+)", text)
    if not match:
        raise Failed("no project(clipsqueeze VERSION x.y.z) in CMakeLists.txt")
    return match.group(1)


def run(*args, check=True, text=True, **kwargs):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=text, **kwargs)
    if check and result.returncode != 0:
        raise Failed(f"{' '.join(map(str, args))} exited with {result.returncode}:\n"
                     f"{result.stdout}{result.stderr}")
    return result


class Results:
    """PASS/FAIL lines, one per check, and the closing count."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, body, *args):
        started = time.monotonic()
        try:
            detail = body(*args)
            self.passed += 1
            elapsed = time.monotonic() - started
            print(f"PASS {name} ({elapsed:.1f} s){': ' + detail if detail else ''}", flush=True)
            return True
        except Failed as error:
            self.failed += 1
            print(f"FAIL {name}: {error}", flush=True)
            return False

    def close(self):
        print(f"{self.passed} passed, {self.failed} failed", flush=True)
        return 1 if self.failed else 0


# ---------------------------------------------------------------------------------------------
# The installed tree


def expected_tree(prefix, packaged=False):
    """Path below the root -> ("file", mode) or ("link", target), for `make install` into a
    prefix such as usr/local, or for the package (prefix usr)."""
    tree = {
        f"{prefix}/bin/clipsqueeze": ("link", "../lib/clipsqueeze/clipsqueeze"),
        f"{prefix}/lib/clipsqueeze/clipsqueeze": ("file", 0o755),
        # Debian's ffmpeg: relative from inside /usr, absolute from any other prefix.
        f"{prefix}/lib/clipsqueeze/ffmpeg":
            ("link", "../../bin/ffmpeg" if prefix == "usr" else "/usr/bin/ffmpeg"),
        f"{prefix}/share/applications/{APP_ID}.desktop": ("file", 0o644),
        f"{prefix}/share/metainfo/{APP_ID}.metainfo.xml": ("file", 0o644),
        f"{prefix}/share/icons/hicolor/scalable/apps/{APP_ID}.svg": ("file", 0o644),
    }
    for folder in THEME_ICONS:
        tree[f"{prefix}/share/icons/hicolor/{folder}/apps/{APP_ID}.png"] = ("file", 0o644)
    if packaged:
        # dpkg keeps the file list; Debian wants the manual page compressed and its own documents.
        for name in ("share/man/man1/clipsqueeze.1.gz", "share/doc/clipsqueeze/copyright",
                     "share/doc/clipsqueeze/changelog.gz"):
            tree[f"{prefix}/{name}"] = ("file", 0o644)
    else:
        for name in ("share/man/man1/clipsqueeze.1", "lib/clipsqueeze/install-manifest.txt"):
            tree[f"{prefix}/{name}"] = ("file", 0o644)
    return tree


def png_size(path):
    header = Path(path).read_bytes()[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failed(f"{path} is not a PNG file")
    return struct.unpack(">II", header[16:24])


def check_icon_sizes(theme_dir):
    """Each PNG in the theme is as large as its folder says."""
    for folder, size in THEME_ICONS.items():
        found = png_size(Path(theme_dir) / folder / "apps" / f"{APP_ID}.png")
        if found != (size, size):
            raise Failed(f"hicolor/{folder} holds a {found[0]}x{found[1]} image")


def desktop_entry(path):
    """The [Desktop Entry] group of a desktop file, as a dict."""
    entries = {}
    group = None
    for line in Path(path).read_text().splitlines():
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entries[key.strip()] = value.strip()
    return entries


# ---------------------------------------------------------------------------------------------
# Startup notification: the launcher broadcasts "new: ID=...", the program "remove: ID=..." once
# its window is up. Both are client messages to the root window, in 20-byte pieces.


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                # In C a union of char[20] and long[5]: aligned as a long.
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class StartupListener:
    CLIENT_MESSAGE = 33
    PROPERTY_CHANGE_MASK = 1 << 22

    def __init__(self):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise Failed("cannot open the X display for the startup notification listener")
        x11.XSelectInput(self.display, x11.XDefaultRootWindow(self.display),
                         self.PROPERTY_CHANGE_MASK)
        self.begin = x11.XInternAtom(self.display, b"_NET_STARTUP_INFO_BEGIN", 0)
        self.more = x11.XInternAtom(self.display, b"_NET_STARTUP_INFO", 0)
        x11.XPending(self.display)  # sends the selection before anyone launches
        self.partial = {}
        self.messages = []

    def poll(self):
        """Reads what has arrived; returns every complete message so far."""
        event = _Event()
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, ctypes.byref(event))
            if event.type != self.CLIENT_MESSAGE:
                continue
            message = event.client
            if message.message_type not in (self.begin, self.more):
                continue
            # Read raw: a char-array field would stop at the first NUL.
            chunk = ctypes.string_at(ctypes.addressof(message) + _ClientMessage.data.offset, 20)
            text = (b"" if message.message_type == self.begin
                    else self.partial.get(message.window, b"")) + chunk
            if b"\0" in text:
                self.messages.append(text.split(b"\0", 1)[0].decode("utf-8", "replace"))
                self.partial.pop(message.window, None)
            else:
                self.partial[message.window] = text
        return self.messages

    def ids(self, kind):
        """The startup ids of the messages of one kind ("new", "remove") seen so far."""
        found = []
        for message in self.poll():
            match = re.match(rf'{kind}: .*?\bID=("(?:[^"\\]|\\.)*"|\S+)', message)
            if match:
                found.append(match.group(1).strip('"'))
        return found

    def close(self):
        self.x11.XCloseDisplay(self.display)


# ---------------------------------------------------------------------------------------------
# The running program


def window_facts(window):
    """WM_CLASS, _NET_WM_PID and the _NET_WM_ICON image sizes of a window, as xprop reads them."""
    wm_class = re.findall(r'"([^"]*)"', xprop(window, "WM_CLASS"))
    pid = re.search(r"= (\d+)", xprop(window, "_NET_WM_PID"))
    # Without -len, xprop shows only the first 64 KiB of the icons.
    icon_text = run("xprop", "-len", "16000000", "-id", window, "_NET_WM_ICON", check=False).stdout
    sizes = sorted({(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icon_text)})
    return {"wm_class": tuple(wm_class), "pid": int(pid.group(1)) if pid else None,
            "icon_sizes": sizes}


def check_window_facts(window, pid):
    facts = window_facts(window)
    if facts["wm_class"] != WM_CLASS:
        raise Failed(f"WM_CLASS {facts['wm_class']}, expected {WM_CLASS}")
    if facts["pid"] != pid:
        raise Failed(f"_NET_WM_PID {facts['pid']}, expected the program's {pid}")
    expected = [(n, n) for n in ICON_SIZES]
    if facts["icon_sizes"] != expected:
        raise Failed(f"_NET_WM_ICON sizes {facts['icon_sizes']}, expected {expected}")
    return (f"WM_CLASS {facts['wm_class']}, _NET_WM_PID {facts['pid']}, "
            f"_NET_WM_ICON {' '.join(f'{w}x{h}' for w, h in facts['icon_sizes'])}")


class Program:
    """One run of an installed program with its own home (and so its own debug.log)."""

    def __init__(self, command, home, startup_id=None):
        self.home = Path(home)
        self.home.mkdir(parents=True, exist_ok=True)
        self.log_path = self.home / "share" / APP_ID / "logs" / "debug.log"
        env = dict(os.environ, HOME=str(self.home), XDG_DATA_HOME=str(self.home / "share"))
        env.pop("DESKTOP_STARTUP_ID", None)
        if startup_id:
            env["DESKTOP_STARTUP_ID"] = startup_id
        self.stderr_path = self.home / "stderr.txt"
        self.process = subprocess.Popen([str(c) for c in command], env=env,
                                        stdout=subprocess.DEVNULL,
                                        stderr=open(self.stderr_path, "w"))
        self.window = None

    def find_window(self, pid=None, timeout=60.0):
        """The program's main window; `pid` when a launcher runs the program as another process."""
        def found():
            if self.process.poll() is not None and pid is None:
                raise Failed(f"the program ended with {self.process.returncode}: "
                             f"{self.stderr_path.read_text()[-2000:]}")
            ids = xdotool("search", "--all", "--onlyvisible", "--pid",
                          str(pid or self.process.pid), "--name", f"^{TITLE}$").split()
            return ids[0] if ids else None
        self.window = wait_for("the main window to map", found, timeout)
        return self.window

    def wait_ready(self, timeout=60.0):
        """Maximized, active and the page drawn: from then on, keys reach the window's menu."""
        def ready():
            state = xprop(self.window, "_NET_WM_STATE")
            if "MAXIMIZED_VERT" not in state or "MAXIMIZED_HORZ" not in state:
                return False
            if xdotool("getactivewindow") != self.window:
                run("xdotool", "windowactivate", self.window, check=False)
                return False
            # A blank web view is one or two colours; the page has many. The menu bar's text
            # has many too: it is cut off first.
            shot = run("import", "-window", self.window, "png:-", check=False, text=False)
            colours = subprocess.run(["convert", "-", "-crop", "+0+80", "+repage", "-format", "%k",
                                      "info:"], input=shot.stdout,
                                     capture_output=True).stdout.decode().strip()
            return colours.isdigit() and int(colours) > 16
        wait_for("the window to be maximized, active and drawn", ready, timeout, interval=0.3)

    def log_line(self, tag, timeout=60.0):
        prefix = f"[{tag}] "

        def find():
            try:
                lines = self.log_path.read_text(encoding="utf-8").splitlines()
            except FileNotFoundError:
                return None
            for line in lines:
                if line[13:].startswith(prefix):
                    return unescape(line[13 + len(prefix):])
            return None
        return wait_for(f"the log line [{tag}]", find, timeout)

    def open_file(self, path):
        """Ctrl+O, then the path chosen in the GTK Open dialog, as the acceptance suite does."""
        activate(self.window)
        key("ctrl+o")
        choose_file("Open", path)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def make_clip(path):
    """Two seconds of 320x240 H.264 with sound: enough for a probe."""
    run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
        "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-shortest", path)


def require_display():
    if not os.environ.get("DISPLAY") or run("xdpyinfo", check=False).returncode != 0:
        raise SystemExit("these tests need an X display with a window manager: run them "
                         "through scripts/with-display.sh (make install-test does)")
