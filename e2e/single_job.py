#!/usr/bin/python3
"""Acceptance, the single job: the program starts, a clip is opened with Ctrl+O and compressed
through the Save dialog at the default quality, at 720p and to a target size; a job is cancelled,
and one is taken back by the page loaded again after its own process ended.

How they run and what they share: harness/acceptance.py.
"""

import json
import os
import signal

from harness import acceptance, suite
from harness.dialogs import choose_file
from harness.media import ROOT, check_output_mp4, human_size
from harness.poll import Failed, wait_for
from harness.program import MAIN_TITLE, encoders, page_processes, signal_encoders
from harness.screen import display_size, key, wait_for_text, window_name, xdotool

TITLE = "acceptance: the single job"
SHOTS = ROOT / "build" / "e2e-single-job"

scenarios, scenario = suite.scenario_list()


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
    # The detail line says what became of the file: a file that cannot play is no result.
    wait_for_text("09-cancelled",
                  r"(?=.*ffmpeg exited with code 1.*nothing was saved).*Compress Video",
                  crop=app.page_crop())
    if target.exists():
        raise Failed(f"an unfinished file of {target.stat().st_size} bytes is at the chosen name")
    hidden = list(s.out.glob(".long cancelled.clipsqueeze-*"))
    if hidden:
        raise Failed(f"unfinished files left beside it: {[p.name for p in hidden]}")
    if not any(line.endswith("[cancel] ") for line in app.log_lines()[lines_before:]):
        raise Failed("no '[cancel] ' line with its trailing space")
    return "no file left at the chosen name or beside it"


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


if __name__ == "__main__":
    acceptance.run_script(TITLE, SHOTS, scenarios)
