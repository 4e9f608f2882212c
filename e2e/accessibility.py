#!/usr/bin/python3
"""Accessibility scenarios: the shipped build/clipsqueeze as a screen reader reads it and as a
keyboard alone drives it.

What a screen reader gets is read from the program's accessibility tree over AT-SPI, the bus
that Orca listens on; keys go through xdotool (XTEST) with no mouse event at all; files are real
and chosen in the real GTK dialogs. Each scenario is a function with an `@scenario` line, run in
the order written; `e2e/run.sh WORD...` runs those whose names hold a word.
"""

import json
import os
import re
import signal
import sys
from pathlib import Path

from harness import atspi, suite
from harness.atspi import describe, facts, find, name, text, value, wait_focus, wait_node
from harness.desktop import DesktopStandIns
from harness.dialogs import choose_file
from harness.media import ROOT, human_size, make_clip
from harness.poll import Failed, wait_for
from harness.program import start_main_window, stop_encoders
from harness.screen import activate, key, screenshot, wait_no_window, wait_window, xdotool

APP = Path(os.environ.get("CLIPSQUEEZE_APP", ROOT / "build" / "clipsqueeze"))
SHOTS = ROOT / "build" / "e2e-accessibility"

# Busy 720p at a generous quality: half a minute of it makes a job long enough to watch its bar
# rise; twelve seconds, some 14 MB, a file larger than the 10 MB and 8 MB targets.
LONG = dict(size="1280x720", seconds=30, source="testsrc2", fast=True, crf=16)
CLIP = dict(LONG, seconds=12)


class State:
    def __init__(self, work):
        self.work = work
        self.out = work / "out"
        self.out.mkdir()
        self.clip = make_clip(work / "clip été.mp4", **CLIP)
        self.long_clip = make_clip(work / "long.mp4", **LONG)
        self.app = None
        self.desktop = None

    def restart(self, name, env=None):
        if self.app is not None:
            self.app.kill()
        stop_encoders(self.work)
        atspi.follow_focus()
        self.app = start_main_window(APP, self.work / f"home-{name}", env)
        activate(self.app.window)
        return atspi.document(self.app.process.pid)


scenarios, scenario = suite.scenario_list()


def announcement(doc):
    """What the page's polite status region says now."""
    status = find(doc, "status bar", where=lambda n: atspi.attributes(n).get("live") == "polite")
    if status is None:
        raise Failed("no polite status region in the tree")
    return text(status)


def buttons(doc):
    return [name(n) for n in atspi.find_all(doc, "push button")]


@scenario("screen reader: named controls, a rising progress bar, the result announced and focused",
          needs_app=False)
def screen_reader(s):
    doc = s.restart("reader")
    picker = wait_node(doc, "push button", where=lambda n: name(n).startswith("Select a video file"))
    if not name(picker).startswith("Select a video file MP4, MKV"):
        raise Failed(f"the file picker reads {name(picker)!r}")

    key("ctrl+o")
    choose_file("Open", s.long_clip)
    wait_node(doc, "heading", s.long_clip.name, timeout=60)
    wait_focus(s.app.process.pid, "heading", s.long_clip.name)
    size = human_size(s.long_clip.stat().st_size)
    got = facts(doc)
    if got != [("Size", size), ("Duration", "0:30"), ("Resolution", "1280×720"), ("Codec", "h264")]:
        raise Failed(f"the facts read {got}")

    slider = wait_node(doc, "slider", "Quality")
    current, low, high, spoken = value(slider)
    if (current, low, high, spoken) != (65, 5, 100, "65 percent, CRF 30"):
        raise Failed(f"the slider reads {(current, low, high, spoken)}")
    group = wait_node(doc, None, "Compress by", timeout=5)
    options = [name(n) for n in atspi.find_all(group, "radio button")]
    if options != ["Quality", "Target size", "Same look"]:
        raise Failed(f"the mode choice offers {options}")
    wait_node(doc, "combo box", "Resolution")
    if buttons(doc) != ["Change file", "Compress Video"]:
        raise Failed(f"the buttons read {buttons(doc)}")

    target = s.out / "read aloud.mp4"
    atspi.press(find(doc, "push button", "Compress Video"))
    choose_file("Save", target, replace_name=True)
    wait_for("the start to be announced", lambda: announcement(doc) == "Compression started", 30)
    wait_node(doc, "progress bar", "Compression progress")

    # The bar's value as the job goes: it must be seen rising, with a spoken value to match.
    seen = []

    def risen():
        node = find(doc, "progress bar", "Compression progress")
        if node is None:
            return True  # the job ended: what was seen is all there is
        current, low, high, spoken = value(node)
        if (low, high) != (0, 100) or not re.fullmatch(rf"{current:.0f} percent(, about \d+:\d\d left)?", spoken):
            raise Failed(f"the bar reads {current} in [{low}, {high}] as {spoken!r}")
        if not seen or current != seen[-1]:
            seen.append(current)
        return len([v for v in seen if 0 < v < 100]) >= 2
    wait_for("the progress bar to rise", risen, 120)
    if seen != sorted(seen) or len([v for v in seen if 0 < v < 100]) < 2:
        raise Failed(f"the bar read {seen}")
    screenshot("01-reader-compressing")

    def told():
        said = announcement(doc)
        return said if said.startswith("Compression complete!") else None
    said = wait_for("the completion to be announced", told, 300)
    out_size = human_size(target.stat().st_size)
    saving = round((1 - target.stat().st_size / s.long_clip.stat().st_size) * 100)
    if said != f"Compression complete! {size} to {out_size} ({saving}% smaller)":
        raise Failed(f"the completion was announced as {said!r}")
    wait_focus(s.app.process.pid, "push button", "Show in folder")
    if buttons(doc) != ["Change file", "Show in folder", "Compress Again", "New File"]:
        raise Failed(f"the buttons read {buttons(doc)}")
    bar = find(doc, "progress bar", "Compression progress")
    if bar is None or value(bar)[:3] != (100, 0, 100):
        raise Failed(f"done, the bar reads {value(bar) if bar else 'nothing'}")
    screenshot("02-reader-done")
    return f"bar {seen}; {said!r}; focus on Show in folder"


@scenario("zoom: Ctrl+plus to 200 % doubles the page, Ctrl+0 restores it", needs_app=False)
def zoom(s):
    doc = s.restart("zoom") if s.app is None or not s.app.alive() else \
        atspi.document(s.app.process.pid)
    title = wait_node(doc, "heading", "ClipSqueeze")
    _, _, _, before = atspi.extents(title)
    activate(s.app.window)
    key("ctrl+plus", "ctrl+plus", "ctrl+plus", "ctrl+plus")
    wait_for("the title twice as tall", lambda: atspi.extents(title)[3] >= 2 * before - 2, 15)
    screenshot("03-zoom-200")
    key("ctrl+0")
    wait_for("the title back to its size", lambda: abs(atspi.extents(title)[3] - before) <= 1, 15)
    return f"title {before} px high, {2 * before} px at 200 %"


# The keyboard alone, from the empty screen to the next file: after each key, the element that
# has the focus is read back from the tree.
@scenario("keyboard only: open, Target size, a preset, a typed size, compress, Show in folder, "
          "New File",
          needs_app=False)
def keyboard_only(s):
    if s.desktop is None:
        s.desktop = DesktopStandIns(s.work / "desktop")
    doc = s.restart("keyboard", atspi.bus_environment(s.desktop.env))
    steps = []

    def step(keys, role_name, name_is, timeout=15.0):
        if keys:
            key(*keys)
        node = wait_focus(s.app.process.pid, role_name, name_is, timeout)
        steps.append(f"{'+'.join(keys) or '-'} → {describe(node)}")
        return node

    picker = name(wait_node(doc, "push button",
                            where=lambda n: name(n).startswith("Select a video file")))
    step(["Tab"], "push button", picker)
    key("ctrl+o")
    choose_file("Open", s.clip)
    step([], "heading", s.clip.name, timeout=60)
    step(["Tab"], "push button", "Change file")
    step(["Tab"], "radio button", "Quality")
    step(["Right"], "radio button", "Target size")
    # The presets are one stop; the one the screen chose is the largest below the file's size.
    preset = step(["Tab"], "radio button", "10 MB")
    if not atspi.is_checked(preset):
        raise Failed("the focused preset is not the chosen one")
    chosen = step(["Left"], "radio button", "8 MB")
    if not atspi.is_checked(chosen):
        raise Failed("Left did not choose 8 MB")
    step(["Tab"], "entry", "Target size in MB")
    # Ctrl+O from a text field too, where the page could have kept the key: the Open dialog
    # comes, and Escape gives the focus back where it was: what is typed next lands there, and
    # Tab goes on from there.
    key("ctrl+o")
    wait_window("the Open dialog", "^Open$")
    key("Escape")
    wait_no_window("the Open dialog to close", "^Open$", 15)
    key("ctrl+a")
    xdotool("type", "7")
    step(["Tab"], "combo box", "Resolution")
    step(["Tab"], "push button", "Compress Video")
    target = s.out / "by keyboard.mp4"
    lines_before = len(s.app.log_lines())
    key("Return")
    choose_file("Save", target, replace_name=True)
    _, started = s.app.wait_log("compress-start", after=lines_before)
    if json.loads(started).get("targetBytes") != 7 * 1048576:
        raise Failed(f"compress-start {started}: not the 7 MB typed")
    step([], "push button", "Show in folder", timeout=300)
    if target.stat().st_size > 7 * 1048576:
        raise Failed(f"{target.stat().st_size} bytes, over the 7 MB target")
    key("Return")
    wait_for("the file manager asked to show the file", lambda: s.desktop.calls("ShowItems"), 20)
    # The file manager stand-in has no window: the focus is still on the page.
    step(["Tab"], "push button", "Compress Again")
    step(["Tab"], "push button", "New File")
    step(["Return"], "push button", picker)
    screenshot("04-keyboard-new-file")
    return "; ".join(steps)


def main(words):
    return suite.main("accessibility scenarios", APP, SHOTS, scenarios, words, State,
                      "clipsqueeze-a11y-", lacking=atspi.missing)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main(sys.argv[1:]))
