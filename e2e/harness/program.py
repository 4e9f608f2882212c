"""One run of a program under test, with its own folder for its settings and its debug.log."""

import contextlib
import os
import re
import signal
import subprocess
import threading
import time
from pathlib import Path

from .poll import PATIENCE, Failed, wait_for
from .log_text import unescape
from .screen import activate, click, geometry, is_maximized, key, wait_window

APP_ID = "com.clipsqueeze.desktop"
MAIN_TITLE = "ClipSqueeze - Desktop"
LOG_STAMP = re.compile(r"\d\d:\d\d:\d\d\.\d\d\d ")


class Program:
    """Starts `binary` with `folder` as its data, cache and settings folder (and as its home,
    unless `home` is false): its debug.log, its cache, its settings, standard output and standard
    error are its own. `env`, when given, is the environment it starts from in place of this
    one's (another session bus, say)."""

    def __init__(self, binary, folder, home=True, env=None):
        folder.mkdir(parents=True, exist_ok=True)
        data = folder / "share" if home else folder
        # Its cache (the tone-map tables) and its settings too, never those of whoever runs the
        # suite; a run in the same folder finds what the one before it kept.
        env = dict(os.environ if env is None else env, XDG_DATA_HOME=str(data),
                   XDG_CACHE_HOME=str(folder / "cache"), XDG_CONFIG_HOME=str(folder / "config"))
        if home:
            env["HOME"] = str(folder)
        self.folder = folder
        self.log_path = data / APP_ID / "logs" / "debug.log"
        self.settings_path = folder / "config" / APP_ID / "settings.json"
        self.stderr_path = folder / "stderr.txt"
        with open(folder / "stdout.txt", "w") as out, open(self.stderr_path, "w") as err:
            self.process = subprocess.Popen([str(binary)], env=env, stdout=out, stderr=err)
        self.window = None

    # -- the window -------------------------------------------------------------------------

    def wait_window(self, timeout=30.0):
        """Waits for the main window to map; it is then `self.window`."""
        self.window = wait_window("the main window to map", f"^{MAIN_TITLE}$", timeout,
                                  pid=self.process.pid)
        return self.window

    def is_maximized(self):
        return is_maximized(self.window)

    def wait_maximized(self, timeout=15.0):
        # The window maps at its restored size and is maximized a moment later.
        wait_for("the main window to be maximized", self.is_maximized, timeout)

    @property
    def geometry(self):
        """Read afresh each time: the window manager may still be moving or sizing it."""
        return geometry(self.window)

    def activate(self):
        activate(self.window)

    # -- the page and the menu --------------------------------------------------------------

    def page_crop(self):
        g = self.geometry
        return (g["X"], g["Y"], g["WIDTH"], min(g["HEIGHT"], 700))

    def focus_page_start(self):
        """Clicks empty page ground below the column so Tab starts from the top of the page."""
        g = self.geometry
        self.activate()
        click(g["X"] + 40, g["Y"] + g["HEIGHT"] - 40)
        time.sleep(0.2)

    def press_page_button(self, tabs):
        self.focus_page_start()
        key(*["Tab"] * tabs)
        key("Return")

    def menu(self, *path):
        """Opens the menu bar with F10 and walks it with the arrow keys, as a keyboard user does."""
        self.activate()
        key("F10")
        time.sleep(0.3)
        key(*path)

    def open_file(self, path):
        """Ctrl+O, then `path` chosen in the Open dialog."""
        from .dialogs import choose_file
        self.activate()
        key("ctrl+o")
        choose_file("Open", path)

    # -- its debug.log ----------------------------------------------------------------------

    def log_lines(self):
        try:
            return self.log_path.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []

    def logged(self, text):
        """Whether some line of the log holds `text`."""
        return any(text in line for line in self.log_lines())

    def last_line_with(self, text):
        return next((line for line in reversed(self.log_lines()) if text in line), "")

    def count_lines_with(self, text):
        return sum(text in line for line in self.log_lines())

    def wait_log(self, tag, timeout=60.0, after=0):
        """Waits for the first line with this tag among the lines after the first `after`;
        returns its index and its message as the page sent it."""
        prefix = f"[{tag}] "

        def find():
            for index, line in enumerate(self.log_lines()[after:], start=after):
                if not LOG_STAMP.match(line):
                    raise Failed(f"log line without a time stamp: {line!r}")
                message = line[13:]
                if message.startswith(prefix):
                    return (index, unescape(message[len(prefix):]))
            return None

        return wait_for(f"the log line [{tag}]", find, timeout)

    # -- its end ----------------------------------------------------------------------------

    def alive(self):
        return self.process.poll() is None

    def exit_code(self, timeout=20.0):
        timeout *= PATIENCE
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed(f"the program did not end within {timeout:.0f} s") from None

    def stderr_text(self):
        return self.stderr_path.read_text(errors="replace")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def start_main_window(binary, folder, env=None):
    """The program started and its main window up and maximized, as every scenario begins."""
    program = Program(binary, folder, env=env)
    program.wait_window()
    program.wait_maximized()
    return program


def processes(wanted):
    """The ids of the processes for whose /proc folder `wanted` is true; one that ends while it is
    looked at (an OSError) is not counted."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if wanted(entry):
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def encoders(folder):
    """The ids of the ffmpeg processes working on files under `folder`."""
    def encoding(entry):
        args = (entry / "cmdline").read_bytes().split(b"\0")
        return Path(args[0].decode(errors="replace")).name == "ffmpeg" and \
            any(str(folder).encode() in arg for arg in args)
    return processes(encoding)


def page_processes(app_pid):
    """The ids of a program's page processes (WebKit's content processes are its children)."""
    def page_of_app(entry):
        parent = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
        return parent == app_pid and (entry / "comm").read_text().startswith("WebKitWebProces")
    return processes(page_of_app)


def signal_encoders(folder, signum):
    for pid in encoders(folder):
        try:
            os.kill(pid, signum)
        except OSError:
            pass


def stop_encoders(folder):
    """Ends the ffmpeg processes working on files under `folder`. A program that exits during a
    job leaves its encoder running, by design; stopping it keeps it from slowing what follows."""
    signal_encoders(folder, signal.SIGKILL)


@contextlib.contextmanager
def throttled_encoders(folder, running=0.1, held=0.3):
    """Slows the encoders working under `folder` to about a quarter of their speed while the
    block runs: each is let run for `running` seconds, then held still for `held`. For what a
    person must be able to read during a job that a fast machine would finish first."""
    done = threading.Event()

    def pace():
        while not done.is_set():
            signal_encoders(folder, signal.SIGCONT)
            done.wait(running)
            if not done.is_set():
                signal_encoders(folder, signal.SIGSTOP)
                done.wait(held)

    pacer = threading.Thread(target=pace, daemon=True)
    pacer.start()
    try:
        yield
    finally:
        done.set()
        pacer.join()
        signal_encoders(folder, signal.SIGCONT)
