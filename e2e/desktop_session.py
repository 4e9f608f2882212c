#!/usr/bin/python3
"""Acceptance, the program on a desktop session: a file dropped on the window, Show in folder
asking the file manager, the time left of a long job and the finish notification when the window
is not the active one. The file manager and the notification service are the stand-ins of
tests/desktop/desktop_services.py on a private session bus, which record what they are asked.

How they run and what they share: harness/acceptance.py.
"""

import json
import re
import signal

from urllib.parse import unquote, urlsplit

from harness import acceptance, suite
from harness.dialogs import choose_file
from harness.drag import DRAG_SOURCE, drag_source, drag_until, gtk_for_python
from harness.media import ROOT
from harness.poll import Failed, wait_for
from harness.program import MAIN_TITLE, encoders, signal_encoders, throttled_encoders
from harness.screen import activate, active_window, ocr, wait_for_text, window_name

TITLE = "acceptance: the desktop session"
SHOTS = ROOT / "build" / "e2e-desktop"

scenarios, scenario = suite.scenario_list()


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


if __name__ == "__main__":
    acceptance.run_script(TITLE, SHOTS, scenarios)
