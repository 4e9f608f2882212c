#!/usr/bin/python3
"""Knowing before and checking after, through the shipped program: the estimate under the slider
follows it, the completion box gives the real size and the look line, Compare shows two pictures
of the moment chosen on its timeline, and a job aimed at a look runs to its end.

Controls are read and pressed over AT-SPI, as a screen reader's user does, and the slider and the
timeline moved with keys; what the screen shows is read back with tesseract, the files from disk
and the program's debug.log. The clip is short and small, made once (harness.media). `e2e/run.sh
WORD...` runs the scenarios whose names hold a word.
"""

import json
import os
import re
import signal
import sys
from pathlib import Path

from harness import atspi, suite
from harness.atspi import find, find_all, name, text, wait_node
from harness.dialogs import choose_file
from harness.media import ROOT, check_output_mp4, human_size, make_clip
from harness.poll import Failed, wait_for
from harness.program import start_main_window, stop_encoders
from harness.screen import activate, key, screenshot, wait_for_text

APP = Path(os.environ.get("CLIPSQUEEZE_APP", ROOT / "build" / "clipsqueeze"))
SHOTS = ROOT / "build" / "e2e-look"
# Busy pictures at a generous quality, long enough for several samples and for a timeline.
CLIP = dict(size="320x240", seconds=8, source="testsrc2", crf=14)
ESTIMATE = re.compile(r"≈ (\d+(?:\.\d+)?) (B|KB|MB|GB) \((\d+% smaller|file got larger — try lower quality)\)")
UNITS = {"B": 1, "KB": 1024, "MB": 1048576, "GB": 1073741824}

scenarios, scenario = suite.scenario_list()


class State:
    def __init__(self, work):
        self.work = work
        self.out = work / "out"
        self.out.mkdir()
        self.clip = make_clip(work / "look été.mp4", **CLIP)
        self.app = None
        self.doc = None
        self.done = None  # the output of the last job that finished, for Compare

    def restart(self, name):
        """A new run of the program with the clip chosen, its settings on screen."""
        if self.app is not None:
            self.app.kill()
        stop_encoders(self.work)
        self.done = None
        self.app = start_main_window(APP, self.work / f"home-{name}")
        self.doc = atspi.document(self.app.process.pid)
        activate(self.app.window)
        key("ctrl+o")
        choose_file("Open", self.clip)
        wait_node(self.doc, "heading", self.clip.name, timeout=60)

    def crop(self):
        g = self.app.geometry
        return (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"])

    def press(self, role_name, label, timeout=30.0):
        atspi.press(wait_node(self.doc, role_name, label, timeout=timeout))

    def keys_on(self, role_name, starts, *keys):
        """The keyboard's focus on the control whose name starts with `starts`, then `keys`."""
        node = wait_node(self.doc, role_name, where=lambda n: name(n).startswith(starts))
        atspi.grab_focus(node)
        wait_for(f"the focus on {starts}", lambda: atspi.is_focused(node), 10)
        key(*keys)

    def estimate(self):
        """The estimate under the slider as text ("" while there is none)."""
        node = find(self.doc, None, where=lambda n: atspi.attributes(n).get("live") == "polite"
                    and atspi.role(n) != "status bar")
        return text(node).strip() if node is not None else ""

    def compress(self, target, timeout=180):
        """Compress Video into `target`; returns the job's [compress-start] value once done."""
        lines_before = len(self.app.log_lines())
        self.press("push button", "Compress Video")
        choose_file("Save", target, replace_name=True)
        _, started = self.app.wait_log("compress-start", after=lines_before)
        self.app.wait_log("compress-done", after=lines_before, timeout=timeout)
        return json.loads(started)


def estimated_bytes(shown):
    match = ESTIMATE.fullmatch(shown)
    return float(match.group(1)) * UNITS[match.group(2)] if match else None


def wait_estimate(s, other_than=None):
    """The next estimate on screen that differs from `other_than`, after "estimating…"."""
    def shown():
        seen = s.estimate()
        return seen if estimated_bytes(seen) and seen != other_than else None
    return wait_for("an estimate under the slider", shown, 90)


@scenario("the estimate under the slider follows it", needs_app=False)
def estimate_follows_the_slider(s):
    s.restart("estimate")
    first = wait_estimate(s)
    figure = re.escape(first.split(" (")[0][2:])
    wait_for_text("01-estimate", rf"Quality: 65%.*{figure}", crop=s.crop())
    # The smallest file the slider offers: the estimate must fall.
    s.keys_on("slider", "Quality", "Home")
    lowest = wait_estimate(s, other_than=first)
    if estimated_bytes(lowest) >= estimated_bytes(first):
        raise Failed(f"at quality 5 the estimate reads {lowest!r}, at 65 {first!r}")
    wait_for_text("02-estimate-lowest", rf"Quality: 5%.*{re.escape(lowest.split(' (')[0][2:])}",
                  crop=s.crop())
    return f"quality 65: {first!r}; quality 5: {lowest!r}"


@scenario("the done box shows the real size and the look line", needs_app=False)
def done_box_with_the_look(s):
    s.restart("done")
    shown = wait_estimate(s)
    target = s.out / "looked at.mp4"
    started = s.compress(target)
    if started.get("quality") != 65:
        raise Failed(f"[compress-start] {started}")
    in_size, out_size = s.clip.stat().st_size, target.stat().st_size
    saving = round((1 - out_size / in_size) * 100)
    sizes = rf"{re.escape(human_size(in_size))}\W+{re.escape(human_size(out_size))}\W+\({saving}% smaller\)"
    seen = wait_for_text("03-done-look", sizes + r".*Looks (\d+\.\d)% the same \(SSIM\)",
                         crop=s.crop(), timeout=90)
    look = seen.group(1)
    check_output_mp4(target, 320, 240)
    s.done = target
    error = abs(estimated_bytes(shown) - out_size) / out_size
    return (f"{human_size(in_size)} → {human_size(out_size)} ({saving}% smaller), looks {look}%; "
            f"estimated {shown!r} ({error:.0%} off)")


def pictures(s):
    """The Compare view's two pictures as a screen reader names them."""
    return sorted(name(n) for n in find_all(s.doc, "image") if re.match(r"(Original|Result) at ", name(n)))


@scenario("Compare shows the original and the result at the moment chosen", needs_app=False)
def compare_two_pictures(s):
    if s.done is None:
        raise Failed("no finished job on screen: the done-box scenario did not pass")
    s.press("push button", "Compare", timeout=90)
    # The middle first; then the timeline's start, then 2.5 s in (25 steps of 0.1 s).
    wait_for("two pictures of 0:04", lambda: pictures(s) == ["Original at 0:04", "Result at 0:04"], 60)
    s.keys_on("slider", "Moment", "Home")
    wait_for("two pictures of 0:00", lambda: pictures(s) == ["Original at 0:00", "Result at 0:00"], 60)
    key(*["Right"] * 25)
    wait_for("two pictures of 0:02", lambda: pictures(s) == ["Original at 0:02", "Result at 0:02"], 60)
    wait_for_text("04-compare-split", r"Moment: 0:02.*Side by side", crop=s.crop())
    s.press("check box", "Side by side")
    wait_for("the split line gone", lambda: find(s.doc, "slider", where=lambda n: name(n).startswith("Split")) is None, 10)
    screenshot("05-compare-side-by-side")
    s.press("push button", "Close")
    wait_for("the pictures gone", lambda: not pictures(s), 15)
    wait_node(s.doc, "push button", "Compare")
    return "original and result at 0:04, 0:00 and 0:02; side by side; closed"


@scenario("Same look runs to the end and says the level reached", needs_app=False)
def same_look_to_the_end(s):
    s.restart("same-look")
    s.press("radio button", "Same look")
    s.press("radio button", "Good")
    target = s.out / "same look.mp4"
    lines_before = len(s.app.log_lines())
    s.press("push button", "Compress Video")
    choose_file("Save", target, replace_name=True)
    _, started = s.app.wait_log("compress-start", after=lines_before)
    if json.loads(started) != {"look": "good", "resolution": "original", "outputPath": str(target)}:
        raise Failed(f"[compress-start] {started}")

    def searching():
        bar = find(s.doc, "progress bar", "Compression progress")
        return bar is not None and atspi.value(bar)[3].startswith("Finding the smallest file that keeps the look")
    wait_for("the search stage on the progress bar", searching, 60)
    screenshot("06-same-look-search")
    s.app.wait_log("compress-done", after=lines_before, timeout=240)
    seen = wait_for_text("07-same-look-done",
                         r"Looks (\d+\.\d)% the same \(SSIM\).*Level reached: (Indistinguishable|Very close|Good|below Good) \(CRF (\d+)\)",
                         crop=s.crop(), timeout=90)
    level, crf = seen.group(2), seen.group(3)
    check_output_mp4(target, 320, 240, settings=f"crf={crf}.0".encode())
    return f"{human_size(target.stat().st_size)}, looks {seen.group(1)}%, level {level!r} at CRF {crf}"


def main(words):
    return suite.main("look scenarios", APP, SHOTS, scenarios, words, State,
                      "clipsqueeze-look-", lacking=atspi.missing)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main(sys.argv[1:]))
