#!/usr/bin/python3
"""The queue of many files through the shipped program: several files chosen at once in the real
GTK Open dialog, Save to folder, the run to its end and its summary read from the screen
(tesseract); a folder dropped on the window; Cancel during the second file. (Not named queue.py:
that would stand in for Python's own queue module in every script of this folder.)

Buttons are pressed over AT-SPI, as a screen reader's user does; what the run did is read from
the screen, the program's debug.log and the files in the output folder. The clips are short and
small, made once (harness.media); the one cancelled is the suites' long clip. `e2e/run.sh
WORD...` runs the scenarios whose names hold a word.
"""

import json
import os
import re
import signal
import sys
from pathlib import Path

from harness import atspi, suite
from harness.atspi import find, wait_node
from harness.dialogs import choose_all_files, choose_folder
from harness.drag import DRAG_SOURCE, drag_until, gtk_for_python
from harness.media import LONG_CLIP, ROOT, check_output_mp4, human_size, make_clip
from harness.poll import Failed, holds_for, wait_for
from harness.program import (encoders, page_processes, signal_encoders, start_main_window,
                             stop_encoders)
from harness.screen import activate, key, ocr, wait_for_text

APP = Path(os.environ.get("CLIPSQUEEZE_APP", ROOT / "build" / "clipsqueeze"))
SHOTS = ROOT / "build" / "e2e-queue"
SHORT = dict(size="320x240", seconds=2, source="testsrc2", crf=12)

scenarios, scenario = suite.scenario_list()


class State:
    def __init__(self, work):
        self.work = work
        # Three clips and a note the Open dialog's filter leaves out; the folder is also dropped.
        self.media = work / "holiday été"
        self.media.mkdir()
        self.clips = [self.media / name for name in ("a beach.mp4", "b boat.MOV", "c cake.mkv")]
        for clip in self.clips:
            make_clip(clip, **SHORT)
        (self.media / "notes.txt").write_text("not a video\n")
        self.long_clip = work / "long" / "2 long.mp4"
        self.long_clip.parent.mkdir()
        make_clip(self.long_clip, **LONG_CLIP)
        self.app = None
        self.doc = None

    def restart(self, name):
        """A new run of the program showing its empty screen, and its page over AT-SPI."""
        if self.app is not None:
            self.app.kill()
        stop_encoders(self.work)
        self.app = start_main_window(APP, self.work / f"home-{name}")
        wait_for_text(f"{name}-00-start", r"Select a video file", crop=self.app.page_crop())
        self.doc = atspi.document(self.app.process.pid)

    def restart_for_drops(self, name):
        """restart(), for a scenario that drops files on the window; returns where to drop."""
        if not gtk_for_python():
            raise Failed(f"{DRAG_SOURCE.name} needs Debian's python3-gi and gir1.2-gtk-3.0")
        self.restart(name)
        g = self.app.geometry
        return (g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2)

    def window_crop(self):
        """The whole window: a queue with its settings runs below the usual page crop."""
        g = self.app.geometry
        return (g["X"], g["Y"], g["WIDTH"], g["HEIGHT"])

    def press(self, button, timeout=30.0):
        atspi.press(wait_node(self.doc, "push button", button, timeout=timeout))

    def run_to(self, folder, name):
        """Save to folder, `folder` chosen; returns the log's length before."""
        lines_before = len(self.app.log_lines())
        self.press("Save to folder")
        choose_folder("Save to folder", folder)
        self.app.wait_log("queue-start", after=lines_before)
        return lines_before

    def logged_json(self, tag, after):
        return [json.loads(line.split("] ", 1)[1]) for line in self.app.log_lines()[after:]
                if f"[{tag}] " in line]


def outputs(folder):
    return sorted(p.name for p in folder.iterdir() if not p.name.startswith("."))


@scenario("several files chosen in the Open dialog, Save to folder, the summary on screen",
          needs_app=False)
def open_several_and_run(s):
    s.restart("several")
    out = s.work / "out several"
    out.mkdir()
    activate(s.app.window)
    key("ctrl+o")
    choose_all_files("Open", s.media)
    wait_for_text("several-01-queue", r"3 files.*a beach\.mp4.*b boat\.MOV.*c cake\.mkv",
                  crop=s.window_crop(), timeout=60)
    lines_before = s.run_to(out, "several")
    _, ended = s.app.wait_log("queue-end", after=lines_before, timeout=180)
    end = json.loads(ended)
    expected_names = ["a beach_compressed.mp4", "b boat_compressed.mp4", "c cake_compressed.mp4"]
    if outputs(out) != expected_names:
        raise Failed(f"the folder holds {outputs(out)}")
    for name in expected_names:
        check_output_mp4(out / name, 320, 240)
    inputs = sum(p.stat().st_size for p in s.clips)
    written = sum((out / n).stat().st_size for n in expected_names)
    if (end["done"], end["input_bytes"], end["output_bytes"]) != (3, inputs, written):
        raise Failed(f"[queue-end] {ended}; on disk {inputs} B in, {written} B out")
    saving = round((1 - written / inputs) * 100)
    # OCR reads the dash and the arrow as it likes: only the figures are held to the letter.
    summary = (rf"3 done\W+{re.escape(human_size(inputs))}\W+{re.escape(human_size(written))}"
               rf"\W+\({saving}% smaller\)")
    wait_for_text("several-02-summary", summary + r".*New files", crop=s.window_crop())
    return f"{human_size(inputs)} → {human_size(written)} ({saving}% smaller), read on screen"


@scenario("a folder dropped on the window fills the queue with its videos", needs_app=False)
def drop_a_folder(s):
    middle = s.restart_for_drops("folder")
    listed = r"3 files.*a beach\.mp4.*b boat\.MOV.*c cake\.mkv.*Save to folder"
    if not drag_until([s.media], *middle,
                      lambda: re.search(listed, ocr("folder-01-dropped", s.window_crop()))):
        raise Failed("the dropped folder did not fill the queue")
    seen = ocr("folder-01-dropped", s.window_crop())
    if "notes.txt" in seen:
        raise Failed(f"the queue lists the note: {seen}")
    return "3 videos listed, the note left out"


@scenario("Cancel during the second file: the first output complete, no third started",
          needs_app=False)
def cancel_during_the_second(s):
    middle = s.restart_for_drops("cancel")
    out = s.work / "out cancel"
    out.mkdir()
    # A drop keeps its order: the short clip, the long one, another short one.
    dropped = [s.clips[0], s.long_clip, s.clips[2]]
    if not drag_until(dropped, *middle, lambda: find(s.doc, "list item") is not None):
        raise Failed("the dropped files did not fill the queue")
    wait_for_text("cancel-01-queue", r"3 files.*a beach.*2 long.*c cake", crop=s.window_crop())
    lines_before = s.run_to(out, "cancel")
    # The second file's encoder is held still, so that it is surely running when Cancel comes.
    wait_for("the second file's encoder", lambda: encoders(s.long_clip.parent), 120)
    signal_encoders(s.long_clip.parent, signal.SIGSTOP)
    first = s.logged_json("queue-file", lines_before)
    if [f["state"] for f in first] != ["done"]:
        raise Failed(f"before the second file: [queue-file] {first}")
    wait_for_text("cancel-02-second", r"File 2 of 3", crop=s.window_crop())
    s.press("Cancel")
    signal_encoders(s.long_clip.parent, signal.SIGCONT)
    _, ended = s.app.wait_log("queue-end", after=lines_before, timeout=60)
    end = json.loads(ended)
    if (end["done"], end["cancelled"]) != (1, 2):
        raise Failed(f"[queue-end] {ended}")
    check_output_mp4(out / "a beach_compressed.mp4", 320, 240)
    # Nothing more starts: no encoder, and no file of the third clip, for a while after.
    holds_for("no encoder and no third output",
              lambda: not encoders(s.work) and not (out / "c cake_compressed.mp4").exists(), 5)
    wait_for_text("cancel-03-summary", r"1 done, 2 cancelled.*New files", crop=s.window_crop())
    return f"outputs {outputs(out)}; [queue-end] {ended}"


@scenario("Skip stops only the current file, also from a page loaded again mid-queue, and a file "
          "that is no video fails at once", needs_app=False)
def skip_and_a_broken_file(s):
    middle = s.restart_for_drops("skip")
    out = s.work / "out skip"
    out.mkdir()
    broken = s.work / "broken" / "d broken.mp4"
    broken.parent.mkdir(exist_ok=True)
    broken.write_text("a text file named like a video\n")
    dropped = [s.long_clip, broken, s.clips[1]]
    if not drag_until(dropped, *middle, lambda: find(s.doc, "list item") is not None):
        raise Failed("the dropped files did not fill the queue")
    # The broken file's row fails as soon as its probe has read it, before anything starts.
    wait_for_text("skip-01-failed", r"3 files.*2 long.*d broken\.mp4.*Failed.*b boat",
                  crop=s.window_crop(), timeout=60)
    lines_before = s.run_to(out, "skip")
    # The first file's encoder is held still, so that it is surely running when Skip comes.
    wait_for("the first file's encoder", lambda: encoders(s.long_clip.parent), 120)
    signal_encoders(s.long_clip.parent, signal.SIGSTOP)
    # The run counts the files it compresses: the broken one is not among them.
    wait_for_text("skip-02-compressing", r"File 1 of 2", crop=s.window_crop())
    # The page's own process ends: the page loaded again watches the queue that runs on, and
    # its Skip reaches it.
    pages = wait_for("the page's content process", lambda: page_processes(s.app.process.pid), 30)
    for pid in pages:
        os.kill(pid, signal.SIGKILL)
    wait_for("a new page's process",
             lambda: set(page_processes(s.app.process.pid) or []) - set(pages), 60)
    wait_for_text("skip-02-reloaded", r"3 files.*2 long.*Compressing.*File 1 of 2",
                  crop=s.window_crop(), timeout=60)
    s.doc = atspi.document(s.app.process.pid)
    s.press("Skip")
    signal_encoders(s.long_clip.parent, signal.SIGCONT)
    _, ended = s.app.wait_log("queue-end", after=lines_before, timeout=120)
    end = json.loads(ended)
    counts = (end["done"], end["failed"], end["skipped"], end.get("cancelled", 0))
    if counts != (1, 1, 1, 0):
        raise Failed(f"[queue-end] {ended}")
    # The broken file's line came with its probe, before the start.
    files = {f["path"]: f["state"] for f in s.logged_json("queue-file", 0)}
    if files != {str(s.long_clip): "skipped", str(broken): "failed", str(s.clips[1]): "done"}:
        raise Failed(f"[queue-file] {files}")
    # The skipped file leaves no unfinished output, neither at its name nor hidden; the one
    # after it is whole.
    if sorted(p.name for p in out.iterdir()) != ["b boat_compressed.mp4"]:
        raise Failed(f"the folder holds {sorted(p.name for p in out.iterdir())}")
    check_output_mp4(out / "b boat_compressed.mp4", 320, 240)
    wait_for_text("skip-03-summary", r"1 done, 1 failed, 1 skipped.*New files",
                  crop=s.window_crop())
    return f"page process {pages} killed; outputs {outputs(out)}; [queue-end] {ended}"


def main(words):
    return suite.main("queue scenarios", APP, SHOTS, scenarios, words, State,
                      "clipsqueeze-queue-", lacking=atspi.missing)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main(sys.argv[1:]))
