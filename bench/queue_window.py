#!/usr/bin/python3
"""A folder of 1,000 small files through the real window: how long until every row is listed and
probed, whether the page still answers the keyboard meanwhile, and the tree's memory over it.

The program is started as the acceptance suites start it (its own home, data and cache folders)
and driven from outside: files are dropped on the window from a second X client
(harness.drag), the page is read over AT-SPI (harness.atspi). First two files are dropped and
probed: the input latency on that small, quiet queue is the baseline. Then the folder is dropped
(1,002 rows in all) and the latency is sampled again while its rows arrive and are probed, and
once more with every row probed and nothing happening.

One latency sample: the Quality slider holds the focus; an arrow key goes in through xdotool
(XTEST) and the time runs until AT-SPI reads the slider's new value. The page's main thread
answers AT-SPI, so the answer waits for every message and render queued before it, the key's own
handling and render included. Spawning xdotool and the D-Bus round trips are in every sample: the
baseline says how much of a figure that is.

    queue_window.py PROGRAM [FILES]

"name: value" lines:
  queue_window_listed_1000_s       from the drop until the page says "1002 files"
  queue_window_list_1000_s         from the drop until no row says "Reading video info..."
                                   (the figures are named for FILES, 1,000 unless given)
  queue_window_input_latency_p50_ms, _p95_ms, _max_ms, _samples
                                   latency from the drop until every row is probed
  queue_window_listing_latency_p95_ms, _samples
                                   the samples of those taken before the page said "1002 files"
  queue_window_idle_latency_p50_ms, _p95_ms
                                   the same on the two-file queue, before the folder
  queue_window_rows_idle_latency_p95_ms
                                   the same with the 1,002 rows probed and nothing happening
  queue_window_pss_growth_mb       the tree's PSS (main, web, network processes and whatever
                                   else runs under the program) 3 s after every row is probed,
                                   minus 3 s before the folder's drop (with the two-file queue on
                                   screen, so the queue's page and a probe have run once). It
                                   holds the page's 1,002 row records and the DOM of the rows
                                   it draws (those near the list's view), the accessibility
                                   objects of what AT-SPI read (a screen reader reads the same),
                                   the backend's queue and its probe memory (the
                                   last 1,024 files); the libraries' share of PSS moves with other
                                   programs on the machine (bench/session.py says how much)
  queue_window_anon_growth_mb      the same over anonymous memory alone
  queue_window_pss_growth_mb_main, _web, _network
                                   queue_window_pss_growth_mb by process
  queue_window_load_average        the machine's load, over the run
"""

import faulthandler
import os
import signal
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE))

import startup  # noqa: E402
from harness import atspi  # noqa: E402
from harness.drag import drag_onto, gtk_for_python  # noqa: E402
from harness.media import CACHE, make_clip  # noqa: E402
from harness.poll import Failed, wait_for, within  # noqa: E402
from harness.program import start_main_window  # noqa: E402
from harness import screen  # noqa: E402

SHOTS = HERE.parent / "build" / "bench"
TINY = dict(size="160x120", seconds=1, audio=False, fast=True)
PROBING = "Reading video info..."
SETTLE_S = 3.0
IDLE_SAMPLES = 30
LAST_ROWS = 4
# The drop's own pointer moves and the source's answer: drag_onto returns this long after the
# button was let go (harness.drag), so the drop is timed from then.
DROP_ANSWER_S = 0.5
# Bounds: one key's answer, and the whole folder (far over what it takes, stretched like every
# bound by CLIPSQUEEZE_TEST_PATIENCE).
KEY_TIMEOUT_S = 20
DROP_TAKEN_S = 60
FOLDER_TIMEOUT_S = 300


def say(text):
    print(f"  {text}", file=sys.stderr, flush=True)


def many_files(count):
    """A folder of `count` copies of one tiny clip under distinct names, made once."""
    folder = CACHE / f"queue-{count}"
    names = [f"clip {i:04d}.mp4" for i in range(1, count + 1)]
    if folder.is_dir() and sorted(p.name for p in folder.iterdir()) == names:
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    partial = CACHE / f"queue-{count}.{os.getpid()}.part"
    shutil.rmtree(partial, ignore_errors=True)
    partial.mkdir(parents=True)
    first = make_clip(partial / names[0], **TINY)
    for name in names[1:]:
        shutil.copyfile(first, partial / name)
    partial.rename(folder)
    return folder


def the_list(node):
    """The queue's list, "Files" (a panel in builds before it said it is a list)."""
    return atspi.name(node) == "Files" and atspi.role(node) in ("panel", "list")


def at_the_end(row):
    """Whether `row` is the list's last: a long list draws only the rows near its view, each
    saying its place among all (posinset of setsize); a short one draws every row."""
    place = atspi.attributes(row)
    return place.get("posinset") == place.get("setsize")


class Page:
    def __init__(self, app):
        self.app = app
        self.doc = atspi.document(app.process.pid)

    def heading_count(self):
        """The figure of the queue's "N files" heading, or None. The walk stays out of the list:
        every node read is a call answered by the page's thread."""
        node = atspi.find(self.doc, "heading", where=lambda n: atspi.name(n).endswith(" files"),
                          prune=the_list)
        try:
            return int(atspi.name(node).split()[0]) if node is not None else None
        except ValueError:
            return None

    def last_rows_probed(self, count):
        """Whether the list's last `count` rows are past their probe. A long list draws only
        the rows near its view: it is scrolled to its end once (End, as a user would, on the
        list; the focus then goes back to the slider), and it stays there, since its rows keep
        their heights. The last row is scrolled into view too, for a build whose rows are
        drawn only when scrolled near (content-visibility)."""
        rows = atspi.find(self.doc, None, where=the_list, prune=the_list)
        total = rows.childCount if rows is not None else 0
        if total < count:
            return False
        last = [rows.getChildAtIndex(i) for i in range(total - count, total)]
        if not at_the_end(last[-1]):
            self.to_the_end(rows)
            return False
        atspi.scroll_into_view(last[-1])
        # A row not drawn yet reads as nothing: not known to be probed, asked again next time.
        texts = [self.row_text(row) for row in last]
        return all(text and PROBING not in text for text in texts)

    @staticmethod
    def row_text(row):
        return " ".join(filter(None, (atspi.text(n) for n in atspi.walk(row))))

    def focused_slider(self):
        slider = atspi.wait_node(self.doc, "slider", "Quality", timeout=30)
        atspi.grab_focus(slider)
        wait_for("the slider to hold the focus", lambda: atspi.is_focused(slider), 10)
        return slider

    def to_the_end(self, rows):
        atspi.grab_focus(rows)
        wait_for("the list to hold the focus", lambda: atspi.is_focused(rows), 10)
        screen.run("xdotool", "key", "End")
        wait_for("the list's last row", lambda: rows.childCount and at_the_end(
            rows.getChildAtIndex(rows.childCount - 1)), KEY_TIMEOUT_S)
        self.focused_slider()


def slider_value(slider):
    """The slider's value, or None while a read fails (a call the page's thread did not answer
    in time)."""
    try:
        return atspi.value(slider)[0]
    except Exception:  # noqa: BLE001 - pyatspi says a failed call as a missing interface
        return None


def latency_ms(slider):
    """One arrow key on the slider, until AT-SPI reads its new value."""
    before = wait_for("the slider's value", lambda: slider_value(slider), KEY_TIMEOUT_S)
    # Quality moves in steps of 5 between 5 and 100: up from the low half, down from the high.
    arrow = "Right" if before < 60 else "Left"
    start = time.monotonic()
    screen.run("xdotool", "key", arrow)
    wait_for(f"the slider to move from {before}", lambda: slider_value(slider) not in (None, before),
             KEY_TIMEOUT_S, interval=0.002)
    return (time.monotonic() - start) * 1000


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(fraction * (len(ordered) - 1)))]


def pss(app):
    """The tree's PSS and its anonymous part, each by process (main, web, network, other)."""
    time.sleep(SETTLE_S)
    pid = app.process.pid
    return startup.tree_pss_mb(pid), startup.tree_pss_mb(pid, ("Pss_Anon",))


def drop(app, paths, listed):
    """Drops `paths` on the window's middle until `listed()` holds; the time of the drop."""
    g = app.geometry
    middle = (g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2)
    for _ in range(3):
        app.activate()
        if drag_onto(paths, *middle):
            dropped = time.monotonic() - DROP_ANSWER_S
            if within(10, listed):
                return dropped
    raise Failed(f"the drop of {len(paths)} path(s) did not reach the queue")


def measure(program, count, work):
    folder = many_files(count)
    two = work / "two"
    two.mkdir()
    pair = [make_clip(two / f"pair {i}.mp4", **TINY) for i in (1, 2)]
    rows = count + len(pair)
    app = start_main_window(program, work / "home")
    try:
        page = Page(app)
        figures = {}
        drop(app, pair, lambda: page.heading_count() == len(pair))
        wait_for("the two files' probes", lambda: page.last_rows_probed(len(pair)), 60)
        app.activate()
        slider = page.focused_slider()
        idle = [latency_ms(slider) for _ in range(IDLE_SAMPLES)]
        before = pss(app)

        # Timed from the drop itself, the keys too: the first rows' arrival is what would freeze
        # the page, if anything does.
        dropped = drop(app, [folder], lambda: True)
        # The folder's rows arrive and are probed: a key, then a look at the list, again.
        busy, listed, probed = [], None, None
        deadline = dropped + FOLDER_TIMEOUT_S * float(os.environ.get(
            "CLIPSQUEEZE_TEST_PATIENCE", "3"))
        while probed is None:
            if time.monotonic() > deadline:
                raise Failed(f"rows still probing after {time.monotonic() - dropped:.0f} s")
            busy.append(latency_ms(slider))
            count = page.heading_count()
            if count == len(pair) and time.monotonic() > dropped + DROP_TAKEN_S:
                raise Failed(f"the folder's drop did not reach the queue in {DROP_TAKEN_S} s")
            if listed is None and count == rows:
                listed = time.monotonic()
                while_listing = len(busy)
            # The queue probes in the order listed, two at a time (src/engine/queue/job_queue.cpp):
            # once its last rows are probed, every row before them is. Four are read, for room.
            if listed is not None and page.last_rows_probed(LAST_ROWS):
                probed = time.monotonic()
            if len(busy) % 20 == 0:
                say(f"{len(busy)} samples at {time.monotonic() - dropped:.1f} s, "
                    f"listed {listed is not None}")
            time.sleep(0.05)
        say(f"probed at {probed - dropped:.1f} s")
        figures["listed"] = listed - dropped
        figures["while_listing"] = busy[:while_listing]
        figures["probed"] = probed - dropped
        after = pss(app)
        screen.shots = SHOTS
        SHOTS.mkdir(parents=True, exist_ok=True)
        shot = screen.screenshot(f"queue-window-{count}")
        print(f"  the window with {rows} rows: {shot}", file=sys.stderr)
        settled = [latency_ms(slider) for _ in range(IDLE_SAMPLES)]
    finally:
        leftovers = startup.process_tree(app.process.pid)
        app.kill()
        startup.end_processes(leftovers)
    return figures, idle, busy, settled, before, after


def main(argv):
    faulthandler.register(signal.SIGUSR1)
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    program = Path(argv[0]).resolve()
    count = int(argv[1]) if len(argv) > 1 else 1000
    lacking = atspi.missing() or (None if gtk_for_python() else
                                  "the drag source needs Debian's python3-gi and gir1.2-gtk-3.0")
    if lacking:
        print(f"queue window bench: {lacking}", file=sys.stderr)
        return 1
    for name in startup.KNOB_VARIABLES:
        os.environ.pop(name, None)
    work = Path(tempfile.mkdtemp(prefix="clipsqueeze-queue-window-"))
    load_before = startup.load_average()
    try:
        figures, idle, busy, settled, before, after = measure(program, count, work)
    except Failed as error:
        print(f"queue window bench: {error}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    n = count
    print(f"queue_window_listed_{n}_s: {figures['listed']:.1f}")
    print(f"queue_window_list_{n}_s: {figures['probed']:.1f}")
    print(f"queue_window_input_latency_p50_ms: {statistics.median(busy):.0f}")
    print(f"queue_window_input_latency_p95_ms: {percentile(busy, 0.95):.0f}")
    print(f"queue_window_input_latency_max_ms: {max(busy):.0f}")
    print(f"queue_window_input_latency_samples: {len(busy)}")
    print(f"queue_window_idle_latency_p50_ms: {statistics.median(idle):.0f}")
    print(f"queue_window_idle_latency_p95_ms: {percentile(idle, 0.95):.0f}")
    print(f"queue_window_rows_idle_latency_p95_ms: {percentile(settled, 0.95):.0f}")
    listing = figures["while_listing"]
    print(f"queue_window_listing_latency_p95_ms: {percentile(listing, 0.95):.0f}")
    print(f"queue_window_listing_latency_samples: {len(listing)}")
    for kind, name in ((0, "pss"), (1, "anon")):
        print(f"queue_window_{name}_growth_mb: "
              f"{sum(after[kind].values()) - sum(before[kind].values()):.1f}")
    for part in ("main", "web", "network"):
        print(f"queue_window_pss_growth_mb_{part}: {after[0][part] - before[0][part]:.1f}")
    print(f"queue_window_load_average: {(load_before + startup.load_average()) / 2:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
