"""What the acceptance scenarios share: the clips, the output folder, the program's current run
and the steps a person takes through one file (open it, pick a height, start, come back to the
empty screen).

The acceptance scenarios drive the shipped build/clipsqueeze from outside, as a person would: keys
and clicks go through xdotool (XTEST), files are chosen in the real GTK dialogs, ffmpeg and the
files are real. What they check is what a person sees (screenshots, read back with OCR) and what
the program writes to its own debug.log. They are cut by area into the scripts e2e/single_job.py,
e2e/menus_and_quitting.py, e2e/desktop_session.py and e2e/users_files.py. Within each, the
scenarios run in the order written and a scenario picks up the program where the one before left
it (or restarts it); `e2e/run.sh WORD...` runs those whose names hold a word.
"""

import hashlib
import json
import os
import signal
import sys
from pathlib import Path

from . import suite
from .desktop import DesktopStandIns
from .dialogs import choose_file, confirm_replace
from .media import LONG_CLIP, ROOT, make_clip
from .poll import Failed
from .program import start_main_window, stop_encoders
from .screen import key, wait_for_text

APP = Path(os.environ.get("CLIPSQUEEZE_APP", ROOT / "build" / "clipsqueeze"))
# The page's output heights, in the order of its list.
RESOLUTIONS = ("original", "1080", "720", "480", "360")


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


class State:
    """What the scenarios share: the clips, the output folder and the program's current run."""

    def __init__(self, work):
        self.work = work
        media = work / "media é 日本"
        media.mkdir()
        self.out = work / "out"
        self.out.mkdir()
        self.clip = media / "clip \"one\" été.mp4"
        self.hd = media / "hd.mp4"
        self.long_clip = media / "long.mp4"
        self.not_video = media / "notes.txt"
        # A generous source quality, so that the default settings make the file smaller.
        make_clip(self.clip, "640x480", 5, source="testsrc2", crf=12)
        make_clip(self.hd, "1920x1080", 2, fast=True)
        make_clip(self.long_clip, **LONG_CLIP)
        self.not_video.write_text("this is not a video\n")
        self.app = None
        self.desktop = None  # the stand-in desktop services, once a scenario needs them
        self.desktop_app = None  # the run of the program on their bus
        # The length of the log before the job the time-left scenario leaves running.
        self.timed_job_lines = None

    def new_app(self, name, env=None):
        return start_main_window(APP, self.work / f"home-{name}", env)

    def restart(self, name, shot, env=None):
        """A new run of the program, the earlier one stopped, showing its empty screen."""
        if self.app is not None:
            self.app.kill()
        stop_encoders(self.work)
        self.app = self.new_app(name, env)
        wait_for_text(shot, r"Select a video file", crop=self.app.page_crop())

    def running(self, name, shot):
        """The program as it is, when it runs; else a new run showing its empty screen."""
        if self.app is None or not self.app.alive():
            self.restart(name, shot)

    def on_desktop_bus(self, name, shot):
        """The program running on a private session bus whose file manager and notification
        service are stand-ins that record what they are asked: as it is, when it already runs
        there, else a new run showing its empty screen."""
        if self.desktop is None:
            self.desktop = DesktopStandIns(self.work / "desktop")
        elif self.app is not None and self.app is self.desktop_app and self.app.alive():
            return
        self.restart(name, shot, self.desktop.env)
        self.desktop_app = self.app

    def look_line(self, shot):
        """Done: the look line and its Compare button come a moment after the rest of the box;
        the Tab stops are counted once they are there."""
        wait_for_text(shot, r"Looks \d+\.\d% the same \(SSIM\)", crop=self.app.page_crop(), timeout=90)

    def new_file(self, shot):
        """From the Done screen (Change file, Compare, Show in folder, Compress Again, New File)
        back to the empty one."""
        self.look_line(f"{shot}-look")
        self.app.press_page_button(tabs=5)
        wait_for_text(shot, r"Select a video file", crop=self.app.page_crop())

    def open_ready(self, clip, shot, ready):
        """Opens `clip` and waits until the page shows it ready to compress (`ready`, read as
        `shot`); returns the log's length before, to read what follows."""
        app = self.app
        lines_before = len(app.log_lines())
        app.open_file(clip)
        app.wait_log("probe-result", after=lines_before)
        wait_for_text(shot, ready, crop=app.page_crop())
        return lines_before

    def start_at(self, resolution, shot, target, lines_before):
        """Ready: picks `resolution` in the list (read as `shot`), then Compress Video and
        `target` in the Save dialog; checks that the job starts at that resolution."""
        app = self.app
        app.focus_page_start()
        # Change file, the choice, the slider, then the list: one Down per step from Original.
        key("Tab", "Tab", "Tab", "Tab", *["Down"] * RESOLUTIONS.index(resolution))
        wait_for_text(shot, f"{resolution}p", crop=app.page_crop())
        key("Tab", "Return")
        choose_file("Save", target, replace_name=True)
        _, started = app.wait_log("compress-start", after=lines_before)
        if json.loads(started)["resolution"] != resolution:
            raise Failed(f"compress-start {started}")

    def open_and_start_long(self, name, target, replace=False):
        """Opens the long clip and starts compressing it to `target` (an existing file when
        `replace`, answered with "Replace"); returns the log's length before, to read what the
        job logs."""
        app = self.app
        lines_before = self.open_ready(self.long_clip, f"{name}-ready", r"1920.1080.*Compress")
        app.press_page_button(tabs=5)
        choose_file("Save", target, replace_name=True)
        if replace:
            confirm_replace()
        app.wait_log("compress-start", after=lines_before)
        wait_for_text(f"{name}-compressing", r"Compressing \(H.264 re-encoding\)",
                      crop=app.page_crop(), timeout=60)
        return lines_before

    def expect_exit_code_zero(self, what):
        code = self.app.exit_code()
        stop_encoders(self.work)
        if code != 0:
            raise Failed(f"{what}: exit code {code}")
        return f"{what}: exit code 0"


def run_script(title, shots, scenarios):
    """One area's script: every scenario of `scenarios`, or those whose names hold a word of the
    command line, with its screenshots in `shots`; exits with the run's code."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(suite.main(title, APP, shots, scenarios, sys.argv[1:], State, "clipsqueeze-e2e-"))
