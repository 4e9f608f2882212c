#!/usr/bin/python3
"""Acceptance suite: drives the shipped build/clipsqueeze from outside, as a person would.

Keys and clicks go through xdotool (XTEST), files are chosen in the real GTK dialogs, ffmpeg and
the files are real. What the suite checks is what a person sees (screenshots, read back with OCR)
and what the program writes to its own debug.log. Every wait is on a condition, with a bound.

Each scenario below is a function of the suite's state `s`; they run in the order written, and
a scenario picks up the program where the one before left it (or restarts it). A new scenario is
one more function with the `@scenario` line.
"""

import hashlib
import json
import os
import re
import shutil
import signal
import sys
from pathlib import Path

from urllib.parse import unquote, urlsplit

from harness import suite
from harness.desktop import DesktopStandIns
from harness.dialogs import choose_file, confirm_replace
from harness.drag import DRAG_SOURCE, drag_source, drag_until, gtk_for_python
from harness.media import LONG_CLIP, ROOT, check_output_mp4, human_size, make_clip
from harness.poll import Failed, holds_for, wait_for
from harness.program import (MAIN_TITLE, encoders, page_processes, signal_encoders,
                             start_main_window, stop_encoders, throttled_encoders)
from harness.screen import (activate, active_window, click, display_size, geometry, key, ocr,
                            screenshot, xdotool, wait_for_text, wait_no_window, wait_window,
                            window_name)

APP = Path(os.environ.get("CLIPSQUEEZE_APP", ROOT / "build" / "clipsqueeze"))
SHOTS = ROOT / "build" / "e2e"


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


scenarios, scenario = suite.scenario_list()
# The page's output heights, in the order of its list.
RESOLUTIONS = ("original", "1080", "720", "480", "360")


@scenario("start-up: maximized window with its title and the page", needs_app=False)
def start_up(s):
    s.app = s.new_app("main")
    name = window_name(s.app.window)
    if name != MAIN_TITLE:
        raise Failed(f"title {name!r}")
    wait_for_text("01-empty", r"Select a video file", crop=s.app.page_crop())
    g = s.app.geometry
    screen_width, _ = display_size()
    if g["WIDTH"] < screen_width * 0.9:
        raise Failed(f"maximized window only {g['WIDTH']} wide on a {screen_width} wide screen")
    return f"window {g['WIDTH']}x{g['HEIGHT']}, maximized"


@scenario("Ctrl+O opens the Open dialog; the clip's facts are shown")
def open_with_ctrl_o(s):
    app, clip = s.app, s.clip
    app.open_file(clip)
    _, chosen = app.wait_log("file-selected")
    if chosen != str(clip):
        raise Failed(f"[file-selected] {chosen!r}, expected {str(clip)!r}")
    _, result = app.wait_log("probe-result")
    facts = json.loads(result)
    if list(facts) != ["duration_secs", "codec", "width", "height", "file_size_bytes",
                       "file_name"]:
        raise Failed(f"probe-result keys {list(facts)}")
    expected = {"codec": "h264", "width": 640, "height": 480,
                "file_size_bytes": clip.stat().st_size, "file_name": clip.name}
    for k, v in expected.items():
        if facts[k] != v:
            raise Failed(f"probe-result {k} = {facts[k]!r}, expected {v!r}")
    if abs(facts["duration_secs"] - 5.0) > 0.1:
        raise Failed(f"duration {facts['duration_secs']}")
    wait_for_text("02-ready", r"640.480.*h264.*Compress Video", crop=app.page_crop())
    return f"facts {facts}"


@scenario("compress with default settings through the Save dialog")
def compress_default(s):
    app, clip = s.app, s.clip
    target = s.out / "clip default.mp4"
    lines_before = len(app.log_lines())
    # Ready: Change file, the Quality / Target size choice, slider, list, Compress Video.
    app.press_page_button(tabs=5)
    choose_file("Save", target, replace_name=True)
    _, started = app.wait_log("compress-start", after=lines_before)
    settings = json.loads(started)
    if list(settings.items()) != [("quality", 65), ("resolution", "original"), ("crf", 30),
                                  ("outputPath", str(target))]:
        raise Failed(f"compress-start {started}")
    _, done = app.wait_log("compress-done", after=lines_before, timeout=120)
    if done != str(target):
        raise Failed(f"compress-done {done!r}")
    in_size, out_size = clip.stat().st_size, target.stat().st_size
    saving = round((1 - out_size / in_size) * 100)
    screen = wait_for_text("03-done", r"Compression complete!.*smaller|larger",
                           crop=app.page_crop()).string
    for expected in (human_size(in_size), human_size(out_size)):
        if expected not in screen:
            raise Failed(f"size {expected!r} not on screen: {screen!r}")
    if out_size < in_size and f"{saving}% smaller" not in screen:
        raise Failed(f"saving {saving}% not on screen: {screen!r}")
    return f"{human_size(in_size)} -> {human_size(out_size)} ({saving}%), " + \
        check_output_mp4(target)


@scenario("720p on a 1080p clip gives 1280x720")
def compress_720p(s):
    app = s.app
    target = s.out / "hd 720.mp4"
    s.new_file("04-new-file")
    lines_before = s.open_ready(s.hd, "05-hd-ready", r"1920.1080")
    s.start_at("720", "06-hd-720", target, lines_before)
    app.wait_log("compress-done", after=lines_before, timeout=120)
    return check_output_mp4(target, 1280, 720)


@scenario("Target size: the result fits the target and is shown as usual")
def compress_to_target_size(s):
    app, clip = s.app, s.clip
    target = s.out / "clip to size.mp4"
    wanted = 524288  # 0.5 MB, typed: well under the clip's own size
    s.new_file("18-size-new-file")
    lines_before = s.open_ready(clip, "19-size-ready", r"640.480.*Compress Video")
    # Ready: Change file, then the choice; the arrow key picks Target size. Then the presets
    # (one stop), the typed size, the list and Compress Video.
    app.focus_page_start()
    key("Tab", "Tab", "Right")
    wait_for_text("20-size-choice", r"Target size.*500 MB", crop=app.page_crop())
    key("Tab", "Tab", "ctrl+a")
    xdotool("type", "0.5")
    key("Tab", "Tab", "Return")
    choose_file("Save", target, replace_name=True)
    _, started = app.wait_log("compress-start", after=lines_before)
    if list(json.loads(started).items()) != [("targetBytes", wanted), ("resolution", "original"),
                                             ("outputPath", str(target))]:
        raise Failed(f"compress-start {started}")
    _, done = app.wait_log("compress-done", after=lines_before, timeout=120)
    if done != str(target):
        raise Failed(f"compress-done {done!r}")
    in_size, out_size = clip.stat().st_size, target.stat().st_size
    if out_size > wanted:
        raise Failed(f"{out_size} bytes, over the {wanted} byte target")
    saving = round((1 - out_size / in_size) * 100)
    screen = wait_for_text("21-size-done", r"Compression complete!.*smaller",
                           crop=app.page_crop()).string
    for expected in (human_size(in_size), human_size(out_size), f"{saving}% smaller"):
        if expected not in screen:
            raise Failed(f"{expected!r} not on screen: {screen!r}")
    return f"{out_size} of {wanted} bytes, {human_size(in_size)} -> {human_size(out_size)}, " + \
        check_output_mp4(target, 640, 480, settings=b"rc=2pass")


@scenario("Cancel during a job")
def cancel_during_job(s):
    app = s.app
    target = s.out / "long cancelled.mp4"
    # Done state from the previous scenario: start over first.
    s.new_file("07-empty-again")
    lines_before = s.open_and_start_long("08", target)
    app.press_page_button(tabs=1)  # Compressing: Cancel is the only button
    app.wait_log("cancel", after=lines_before)
    _, error = app.wait_log("compress-error", after=lines_before)
    if error != "ffmpeg exited with code 1":
        raise Failed(f"compress-error {error!r}")
    wait_for_text("09-cancelled", r"ffmpeg exited with code 1.*Compress Video",
                  crop=app.page_crop())
    if not target.exists():
        raise Failed("the partial output file is gone")
    if not any(line.endswith("[cancel] ") for line in app.log_lines()[lines_before:]):
        raise Failed("no '[cancel] ' line with its trailing space")
    return f"partial file {target.stat().st_size} bytes left in place"


@scenario("the page's own process ends during a job; the reloaded page shows it and cancels it")
def page_crash_during_job(s):
    app = s.app
    target = s.out / "long page crash.mp4"
    lines_before = s.open_and_start_long("08c", target)
    wait_for("the job's encoder", lambda: encoders(s.out), 30)
    # Held still, so that the job is surely running when the new page asks for it.
    signal_encoders(s.out, signal.SIGSTOP)
    pages = wait_for("the page's content process", lambda: page_processes(app.process.pid), 30)
    for pid in pages:
        os.kill(pid, signal.SIGKILL)
    _, followed = app.wait_log("compress-follow", after=lines_before)
    if followed != str(s.long_clip):
        raise Failed(f"compress-follow {followed!r}")
    wait_for_text("08c-followed", r"long.mp4.*Compressing \(H.264 re-encoding\)",
                  crop=app.page_crop())
    app.press_page_button(tabs=1)  # Compressing: Cancel is the only button
    app.wait_log("cancel", after=lines_before)
    _, error = app.wait_log("compress-error", after=lines_before)
    if error != "ffmpeg exited with code 1":
        raise Failed(f"compress-error {error!r}")
    wait_for("the cancelled job's encoder to go", lambda: not encoders(s.out), 30)
    wait_for_text("08c-cancelled", r"ffmpeg exited with code 1.*Compress Video",
                  crop=app.page_crop())
    return f"page process {pages} killed; the new page followed the job and cancelled it"


@scenario("a file that is not a video")
def not_a_video(s):
    app = s.app
    lines_before = len(app.log_lines())
    app.open_file(s.not_video)
    _, error = app.wait_log("probe-error", after=lines_before)
    if error != "Could not determine video duration":
        raise Failed(f"probe-error {error!r}")
    wait_for_text("10-not-video",
                  r"Select a video file.*Failed to read video: Could not determine video duration",
                  crop=app.page_crop())
    return "error box shown over the file picker"


@scenario("File > Open... opens the dialog; cancelling changes nothing")
def menu_open_and_cancel(s):
    app = s.app
    lines_before = len(app.log_lines())
    app.menu("Down", "Return")  # File > Open...
    dialog = wait_window("the Open dialog", "^Open$")
    screenshot("11-menu-open-dialog")
    activate(dialog)
    key("Escape")
    wait_no_window("the Open dialog to close", "^Open$", 10)
    # Give a wrongly logged line the chance to appear.
    holds_for("nothing logged after a cancelled dialog",
              lambda: not app.log_lines()[lines_before:], 0.5)
    wait_for_text("12-after-cancel", r"Failed to read video", crop=app.page_crop())
    return "File > Open... opened the dialog; Esc changed nothing"


@scenario("Help > About shows the box; Esc closes it")
def about_box(s):
    app = s.app
    lines_before = len(app.log_lines())
    app.menu("Right", "Down", "Return")  # Help > About
    about = wait_window("the About box", "^About ClipSqueeze$")
    g = geometry(about)
    # Leave out the icon column: its picture confuses the text recognition of the first line.
    # The reported origin can sit below the top of the client area; take a margin above.
    crop = (g["X"] + 60, g["Y"] - 40, g["WIDTH"] - 60, g["HEIGHT"] + 40)
    text = wait_for_text("13-about", r"Name: ClipSqueeze", crop=crop).string
    expected = ["Name: ClipSqueeze", "Version: 1.0.0", "Website: https://clipsqueeze.app",
                "Fast video compression with native ffmpeg.",
                "No file size limits. No internet required.", "OK"]
    position = 0
    for part in expected:
        found = text.find(part, position)
        if found < 0:
            raise Failed(f"About box lacks {part!r} (in order): {text!r}")
        position = found + len(part)
    activate(about)
    key("Escape")
    wait_no_window("the About box to close", "^About ClipSqueeze$", 10)
    if app.log_lines()[lines_before:]:
        raise Failed("the About box made the page log something")
    return "five parts in order; Esc closed it"


QUIT_QUESTION = r"A video is still being compressed"


def answer_quit_question(s, shot, answer):
    """Waits for the question a quit during a job asks, reads it, and answers it: "k" keeps
    compressing, "s" stops the job and quits (the buttons' mnemonics)."""
    wait_for_text(shot, QUIT_QUESTION + r"(?=.*Stop and quit)(?=.*Keep compressing)", timeout=30)
    key(f"alt+{answer}")


@scenario("File > Exit during a job asks; Keep compressing goes on, Stop and quit leaves no file")
def exit_during_job(s):
    target = s.out / "long exit.mp4"
    s.open_and_start_long("14", target)
    # Held still, so that the job is still running whatever the answers take.
    wait_for("the job's encoder", lambda: encoders(s.out), 30)
    signal_encoders(s.out, signal.SIGSTOP)
    s.app.menu("Down", "Down", "Return")  # File > Exit (the separator is skipped)
    answer_quit_question(s, "14-exit-question", "k")
    wait_for("the question to go, the window to stay and its job to go on",
             lambda: (s.app.alive() and encoders(s.out)
                      and not re.search(QUIT_QUESTION, ocr("14-kept-compressing"))), 30)
    s.app.menu("Down", "Down", "Return")
    answer_quit_question(s, "14-exit-question-again", "s")
    result = s.expect_exit_code_zero("File > Exit, then Stop and quit")
    left = [p.name for p in s.out.iterdir() if "long exit" in p.name]
    if left:
        raise Failed(f"files left by the stopped job: {left}")
    return result + "; no file of the job left"


@scenario("closing the window during a replace asks; Keep compressing goes on, Stop and quit "
          "leaves the old file as it was", needs_app=False)
def close_window_during_job(s):
    s.restart("close", "15-second-run")
    target = s.out / "long closed.mp4"
    shutil.copyfile(s.clip, target)
    before = sha256(target)
    s.open_and_start_long("16", target, replace=True)
    wait_for("ffmpeg writing beside the file it replaces",
             lambda: [p for p in s.out.glob(".long closed.clipsqueeze-*.mp4")
                      if p.stat().st_size > 0], 60)
    signal_encoders(s.out, signal.SIGSTOP)  # still writing when the answer comes
    def close_button():
        """The window manager's close button, top right of the title bar."""
        s.app.activate()
        g = s.app.geometry
        click(g["X"] + g["WIDTH"] - 10, 9)

    close_button()
    answer_quit_question(s, "16-close-question", "k")
    wait_for("the question to go, the window to stay and its job to go on",
             lambda: (s.app.alive() and encoders(s.out)
                      and not re.search(QUIT_QUESTION, ocr("16-kept-compressing"))), 30)
    close_button()
    answer_quit_question(s, "16-close-question-again", "s")
    result = s.expect_exit_code_zero("closing the window, then Stop and quit")
    if sha256(target) != before:
        raise Failed("the file chosen to be replaced changed")
    hidden = list(s.out.glob(".long closed.clipsqueeze-*"))
    if hidden:
        raise Failed(f"the stopped job's temporary is still there: {hidden}")
    return result + "; the old file as it was, no temporary left"


@scenario("Alt+F4 while idle ends with exit code 0", needs_app=False)
def close_window_idle(s):
    s.restart("idle", "17-third-run")
    s.app.activate()
    key("alt+F4")
    return s.expect_exit_code_zero("Alt+F4 while idle")


@scenario("dropping a video file on the window opens it; anything else gets a short error",
          needs_app=False)
def drop_a_file(s):
    if not gtk_for_python():
        raise Failed(f"{DRAG_SOURCE.name} needs Debian's python3-gi and gir1.2-gtk-3.0")
    s.on_desktop_bus("desktop", "22-desktop-run")
    app = s.app
    lines_before = len(app.log_lines())
    g = app.geometry
    middle = (g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2)
    drag_until([s.clip], *middle, lambda: app.count_lines_with("[file-selected]") > 0)
    _, chosen = app.wait_log("file-selected", after=lines_before, timeout=10)
    if chosen != str(s.clip):
        raise Failed(f"[file-selected] {chosen!r}, expected {str(s.clip)!r}")
    _, result = app.wait_log("probe-result", after=lines_before)
    if json.loads(result)["file_name"] != s.clip.name:
        raise Failed(f"probe-result {result}")
    wait_for_text("23-dropped", r"640.480.*Compress Video", crop=app.page_crop())
    refused = r"640.480.*Drop one video file.*Compress Video"
    drag_until([s.not_video], *middle,
               lambda: re.search(refused, ocr("24-drop-refused", app.page_crop())))
    wait_for_text("24-drop-refused", refused, crop=app.page_crop(), timeout=10)
    if app.count_lines_with("[file-selected]") != 1:
        raise Failed("the refused drop chose a file")
    if window_name(app.window) != MAIN_TITLE:
        raise Failed(f"after the drops the window reads {window_name(app.window)!r}")
    return f"{s.clip.name} opened by a drop; {s.not_video.name} refused on screen"


@scenario("Show in folder opens the file manager on the new file", needs_app=False)
def show_in_folder(s):
    s.on_desktop_bus("show", "25-show-run")
    app = s.app
    if not app.last_line_with("[file-selected]").endswith(f"] {s.clip}"):
        lines_before = len(app.log_lines())
        app.open_file(s.clip)
        app.wait_log("probe-result", after=lines_before)
    target = s.out / "clip shown é.mp4"
    lines_before = len(app.log_lines())
    app.press_page_button(tabs=5)  # Ready: Change file, the choice, slider, list, Compress Video
    choose_file("Save", target, replace_name=True)
    app.wait_log("compress-done", after=lines_before, timeout=120)
    wait_for_text("26-show-done", r"Compression complete!.*Show in folder", crop=app.page_crop())
    # Done: Change file, Compare, then Show in folder.
    s.look_line("26-show-look")
    app.press_page_button(tabs=3)
    shown = wait_for("the file manager to be asked to show a file",
                     lambda: s.desktop.calls("ShowItems"), 20)
    uris = shown[0]["uris"]
    parts = urlsplit(uris[0]) if len(uris) == 1 else None
    if len(shown) != 1 or parts is None or parts.scheme != "file" or \
            unquote(parts.path) != str(target):
        raise Failed(f"the file manager was asked {shown}; expected the one file {str(target)!r}")
    # The window was the active one when the job ended: no notification.
    if s.desktop.calls("Notify"):
        raise Failed(f"a notification while the window was active: {s.desktop.calls('Notify')}")
    return f"ShowItems {uris[0]}; no notification"


@scenario("time left is shown beside the speed during a long job")
def time_left(s):
    app = s.app
    # New File; then the long clip at 360p, so that the job is long but not slow.
    s.new_file("27-time-new-file")
    lines_before = s.open_ready(s.long_clip, "28-time-ready", r"1920.1080.*Compress Video")
    s.start_at("360", "29-time-360p", s.out / "long 360.mp4", lines_before)
    # Slowed while the screen is read: a fast machine would otherwise end the job within the
    # first seconds, in which no time left is shown.
    wait_for("the job's encoder", lambda: encoders(s.out), 30)
    with throttled_encoders(s.out):
        screen = wait_for_text("30-time-left",
                               r"Compressing.*\d+(\.\d+)?x.*about (\d+):(\d\d) left",
                               crop=app.page_crop(), timeout=60)
    s.timed_job_lines = lines_before
    return f"read {screen.group(0)!r}"


@scenario("the finish notification when the window is not active; a click brings it back")
def finish_notification(s):
    app = s.app
    if s.timed_job_lines is None or s.desktop is None or app is not s.desktop_app:
        raise Failed("needs the job that the time-left scenario starts on the stand-ins' bus")
    app.wait_log("compress-done", after=s.timed_job_lines, timeout=300)
    wait_for_text("36-timed-done", r"Compression complete!", crop=app.page_crop())
    # The same settings again, into a new file. Its encoder is held still until another
    # window has the focus, so the job cannot end first however fast the machine is.
    target = s.out / "long again.mp4"
    lines_before = len(app.log_lines())
    s.look_line("36-timed-look")
    app.press_page_button(tabs=4)  # Done: Change file, Compare, Show in folder, Compress Again
    choose_file("Save", target, replace_name=True)
    app.wait_log("compress-start", after=lines_before)
    wait_for("the job's encoder", lambda: encoders(s.out), 30)
    signal_encoders(s.out, signal.SIGSTOP)
    try:
        with drag_source() as window:
            if window is None:
                raise Failed("timed out waiting for another window")
            activate(window)
            wait_for("the other window to be active", lambda: active_window() == window, 10)
            signal_encoders(s.out, signal.SIGCONT)
            app.wait_log("compress-done", after=lines_before, timeout=300)
            notified = wait_for("a notification", lambda: s.desktop.calls("Notify"), 20)
            in_size, out_size = s.long_clip.stat().st_size, target.stat().st_size
            saving = round((1 - out_size / in_size) * 100)
            expected = ("Compression complete", f"{target.name} — {saving}% smaller")
            if len(notified) != 1 or (notified[0]["summary"], notified[0]["body"]) != expected:
                raise Failed(f"notified {notified}, expected {expected}")
            s.desktop.click_notification()
            wait_for("the main window to come to the front",
                     lambda: active_window() == app.window, 10)
    finally:
        signal_encoders(s.out, signal.SIGCONT)
    return f"{expected[0]!r}: {expected[1]!r}; the click raised the window"


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


@scenario("a symlink to the original as output is refused; the original is intact",
          needs_app=False)
def output_links_to_input(s):
    s.restart("link", "31-link-run")
    app = s.app
    link = s.out / "link to the clip.mp4"
    link.symlink_to(s.clip)
    before = sha256(s.clip)
    lines_before = s.open_ready(s.clip, "32-link-ready", r"640.480.*Compress")
    app.press_page_button(tabs=5)
    choose_file("Save", link, replace_name=True)
    confirm_replace()
    _, refused = app.wait_log("compress-invoke-error", after=lines_before)
    expected = "The output is the same file as the input; choose another name"
    if refused != expected:
        raise Failed(f"compress-invoke-error {refused!r}, expected {expected!r}")
    wait_for_text("33-link-refused", r"Compression failed: The output is the same file",
                  crop=app.page_crop())
    logged = app.log_lines()[lines_before:]
    if any("[compress-done]" in line for line in logged):
        raise Failed("a success was logged for a refused job")
    if sha256(s.clip) != before or not link.is_symlink():
        raise Failed("the original or the link changed")
    return f"refused with {refused!r}; the original's {s.clip.stat().st_size} bytes unchanged"


@scenario("replacing a file, then cancelling, leaves that file as it was")
def replace_then_cancel(s):
    app = s.app
    target = s.out / "kept as it was.mp4"
    shutil.copyfile(s.clip, target)
    before = sha256(target)
    lines_before = s.open_and_start_long("34", target, replace=True)

    # Cancel only once ffmpeg is writing, so that the file it writes could have been the old one.
    def writing():
        return [p for p in s.out.glob(".kept as it was.clipsqueeze-*.mp4")
                if p.stat().st_size > 0]
    temporary = wait_for("ffmpeg writing beside the file it replaces", writing, 60)[0]
    app.press_page_button(tabs=1)  # Compressing: Cancel is the only button
    app.wait_log("cancel", after=lines_before)
    _, error = app.wait_log("compress-error", after=lines_before)
    if error != "ffmpeg exited with code 1":
        raise Failed(f"compress-error {error!r}")
    wait_for_text("35-replace-cancelled",
                  r"ffmpeg exited with code 1.*original file is unchanged",
                  crop=app.page_crop())
    if sha256(target) != before:
        raise Failed("the file chosen to be replaced changed")
    if not temporary.exists():
        raise Failed(f"the unfinished file {temporary.name!r} is gone")
    return f"{target.stat().st_size} bytes unchanged; unfinished file kept as {temporary.name!r}"


def main(words):
    """Runs every scenario, or those whose names hold one of `words`."""
    return suite.main("acceptance suite", APP, SHOTS, scenarios, words, State, "clipsqueeze-e2e-")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main(sys.argv[1:]))
