#!/usr/bin/python3
"""Real videos through the shipped program: a phone's rotated HDR clip shows its upright size
and comes out, at 720p, as an upright 720x1280 SDR H.264 High file.

The clip comes from the test corpus (tests/corpus/make_corpus.py, made once into
build/test-media/corpus); the facts card is read over AT-SPI, the file is chosen in the real GTK
dialogs and the output read back with ffprobe. `e2e/run.sh WORD...` runs the scenarios whose
names hold a word.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

from harness import atspi, suite
from harness.atspi import facts, find, wait_focus, wait_node
from harness.dialogs import choose_file
from harness.media import ROOT
from harness.poll import Failed
from harness.program import start_main_window
from harness.screen import activate, key, screenshot

sys.path.insert(0, str(ROOT / "tests" / "corpus"))
import make_corpus  # noqa: E402

APP = Path(os.environ.get("CLIPSQUEEZE_APP", ROOT / "build" / "clipsqueeze"))
SHOTS = ROOT / "build" / "e2e-real-videos"

scenarios, scenario = suite.scenario_list()


class State:
    def __init__(self, work):
        self.work = work
        self.out = work / "out"
        self.out.mkdir()
        self.app = None


def video_stream(path):
    shown = subprocess.run(["/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0",
                            "-show_streams", "-of", "json", str(path)],
                           capture_output=True, text=True, check=True)
    return json.loads(shown.stdout)["streams"][0]


@scenario("phone HDR portrait: 1080×1920 on the facts card, 720p gives 720x1280 SDR High",
          needs_app=False)
def phone_hdr_portrait(s):
    clip = make_corpus.corpus(["phone_hdr_hlg_1080p"])["phone_hdr_hlg_1080p"]
    source = s.work / "phone clip.mov"
    shutil.copyfile(clip, source)
    atspi.follow_focus()
    s.app = start_main_window(APP, s.work / "home")
    activate(s.app.window)
    doc = atspi.document(s.app.process.pid)
    key("ctrl+o")
    choose_file("Open", source)
    wait_node(doc, "heading", source.name, timeout=60)
    resolution = dict(facts(doc)).get("Resolution")
    if resolution != "1080×1920":
        raise Failed(f"the facts card shows {facts(doc)}")
    screenshot("01-phone-facts")

    combo = wait_node(doc, "combo box", "Resolution")
    combo.queryComponent().grabFocus()
    wait_focus(s.app.process.pid, "combo box", "Resolution")
    key("Down", "Down")  # original, 1080p, 720p
    target = s.out / "phone 720p.mp4"
    atspi.press(find(doc, "push button", "Compress Video"))
    choose_file("Save", target, replace_name=True)
    wait_node(doc, "push button", "Show in folder", timeout=300)
    screenshot("02-phone-done")

    stream = video_stream(target)
    got = (stream["profile"], stream["pix_fmt"], f'{stream["width"]}x{stream["height"]}',
           stream.get("color_transfer"), stream.get("color_primaries"),
           "side_data_list" in stream)
    if got != ("High", "yuv420p", "720x1280", "bt709", "bt709", False):
        raise Failed(f"the output is {got}")
    # The conversion went through the tone-map table, made in the program's cache folder.
    note = s.app.last_line_with("[output-format]")
    if "through the sampled table" not in note:
        raise Failed(f"the job's note reads {note!r}")
    tables = sorted(p.name for p in (s.work / "home" / "cache" / "com.clipsqueeze.desktop")
                    .glob("tone-map-hlg-*.cube"))
    if len(tables) != 1:
        raise Failed(f"the cache folder holds {tables}")
    return f"facts {resolution}; output {got[:5]}; through {tables[0]}"


def main(words):
    return suite.main("real-video scenarios", APP, SHOTS, scenarios, words, State,
                      "clipsqueeze-real-", lacking=atspi.missing)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main(sys.argv[1:]))
