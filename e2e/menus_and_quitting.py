#!/usr/bin/python3
"""Acceptance, the menus, the dialogs and quitting: a file that is not a video, File > Open...
cancelled, Help > About, the question a quit during a job asks (File > Exit, the window's
close button during a replace) against a quit while idle, and the settings kept from one run to
the next until File > Reset settings.

How they run and what they share: harness/acceptance.py.
"""

import json
import re
import shutil
import signal

from harness import acceptance, suite
from harness.acceptance import sha256
from harness.media import ROOT
from harness.poll import Failed, holds_for, wait_for
from harness.program import encoders, signal_encoders
from harness.screen import (activate, click, geometry, key, ocr, screenshot, wait_for_text,
                            wait_no_window, wait_window)

TITLE = "acceptance: the menus, the dialogs and quitting"
SHOTS = ROOT / "build" / "e2e-menus"

scenarios, scenario = suite.scenario_list()


@scenario("a file that is not a video", needs_app=False)
def not_a_video(s):
    s.running("menus", "10-menus-run")  # the first scenario here: the program may not run yet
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
    s.app.menu("Down", "Down", "Down", "Return")  # File > Exit (the separator is skipped)
    answer_quit_question(s, "14-exit-question", "k")
    wait_for("the question to go, the window to stay and its job to go on",
             lambda: (s.app.alive() and encoders(s.out)
                      and not re.search(QUIT_QUESTION, ocr("14-kept-compressing"))), 30)
    s.app.menu("Down", "Down", "Down", "Return")  # File > Exit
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


@scenario("720p survives a quit and a new start; File > Reset settings takes it back",
          needs_app=False)
def settings_kept(s):
    s.restart("kept", "18-kept-run")
    app = s.app
    s.open_ready(s.hd, "18-kept-ready", r"1920.1080.*Compress Video")
    app.focus_page_start()
    # Change file, the choice, the slider, then the list: 720p is two Downs from Original.
    key("Tab", "Tab", "Tab", "Tab", "Down", "Down")
    wait_for_text("18-kept-720", r"720p", crop=app.page_crop())

    def kept():
        try:
            return json.loads(app.settings_path.read_text()).get("resolution") == "720"
        except (OSError, ValueError):
            return False
    wait_for("the settings file to hold 720p", kept, 15)
    app.menu("Down", "Down", "Down", "Return")  # File > Exit
    s.expect_exit_code_zero("File > Exit")

    s.restart("kept", "19-kept-second-run")  # the same home: its settings folder too
    app = s.app
    s.open_ready(s.hd, "19-kept-again", r"1920.1080.*720p.*Compress Video")
    app.menu("Down", "Down", "Return")  # File > Reset settings
    wait_for_text("19-kept-reset", r"Original \(1920.1080\).*Compress Video", crop=app.page_crop())
    wait_for("the settings file to go", lambda: not app.settings_path.exists(), 15)
    app.activate()
    key("alt+F4")
    return s.expect_exit_code_zero("after the reset") + "; 720p read back on the second run"


if __name__ == "__main__":
    acceptance.run_script(TITLE, SHOTS, scenarios)
