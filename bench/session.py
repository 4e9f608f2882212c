#!/usr/bin/python3
"""Memory over a long session: the program's whole process tree before and after 50 files opened
and 10 short jobs run, some of them cancelled, all through the real window and dialogs (the
acceptance suite's way of driving the program).

What a leak would grow is the tree's anonymous memory (the heaps, the page's script heap,
stacks, the libraries' relocated data), as PSS. "pss_growth_mb" is its growth from the end of
the first job (every dialog and a job have run once, so what they load once is in) to the end.
Three kinds of growth that are no leak are printed apart:
  - "shm_growth_mb": shared memory over the same stretch: the pool through which cairo sends the
    window's pictures to X, sized to the largest picture sent lately and freed when idle (over
    100 files it grew by 1.4 MB once, at the 40th, then stayed).
  - "pss_growth_mb_from_start": the anonymous memory's from the first paint on. The first dialogs
    and job load what they need once; the page's script heap and the allocators' free lists
    settle at a plateau (snapshots every 10 files over 100 files and 20 jobs: the web process's
    anonymous memory climbs some 5 MB over the first 50 files, then falls back at a collection
    and stays; a heap profile of the main process showed nothing of ours that grows with the
    files opened).
  - "pss_growth_mb_with_files": the whole PSS, start to end. The first dialogs and job page in a
    few MB of library code once; after that, library and font pages stay as resident as they
    were ("resident_file_growth_mb", from the end of the first job: about 0). But their PSS is
    shared out among every process on the machine that maps them: it moves by tens of MB when
    other WebKit or GTK programs start or end meanwhile.

    session.py PROGRAM [FILES] [JOBS]
"""

import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE))

import startup  # noqa: E402
from harness.dialogs import choose_file  # noqa: E402
from harness.media import make_clip  # noqa: E402
from harness.poll import Failed, wait_for  # noqa: E402
from harness.program import start_main_window  # noqa: E402
from harness.screen import run  # noqa: E402

SETTLE_S = 3.0
ANONYMOUS = ("Pss_Anon",)
SHARED = ("Pss_Shmem",)
# Every third job is cancelled while its encoder runs.
CANCEL_EVERY = 3


def page_painted(app):
    """The page's ground colour at the window's centre, as in the start-up figures."""
    g = app.geometry
    x, y = g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2
    colour = run("convert", "x:root", "-crop", f"1x1+{x}+{y}", "-depth", "8",
                    "txt:-", check=False).stdout
    return f"#{startup.PAGE_COLOUR.upper()}" in colour.upper()


def open_file(app, path):
    lines_before = len(app.log_lines())
    app.open_file(path)
    app.wait_log("probe-result", after=lines_before)


def run_job(app, target, cancel):
    lines_before = len(app.log_lines())
    # Ready: Change file, Quality or Target size, slider, list, Compress Video.
    app.press_page_button(tabs=5)
    choose_file("Save", target, replace_name=True)
    app.wait_log("compress-start", after=lines_before)
    if not cancel:
        app.wait_log("compress-done", after=lines_before, timeout=120)
        return
    # The page shows the progress panel once the job has started; Cancel is its only button.
    time.sleep(0.5)
    app.press_page_button(tabs=1)
    app.wait_log("cancel", after=lines_before)
    app.wait_log("compress-error", after=lines_before)


def session(program, files, jobs, work):
    media = work / "media"
    media.mkdir()
    out = work / "out"
    out.mkdir()
    short = media / "short.mp4"
    long_clip = media / "long.mp4"
    make_clip(short, "320x240", 1, fast=True)
    # Long enough for a cancel to land while the encoder still runs.
    make_clip(long_clip, "1280x720", 20, source="testsrc2", fast=True)
    opened = []
    for index in range(files):
        copy = media / f"clip {index:02d}.mp4"
        shutil.copyfile(short, copy)
        opened.append(copy)

    app = start_main_window(program, work / "home")
    try:
        wait_for("the page to be drawn", lambda: page_painted(app), 60)
        marks = {"start": snapshot(app)}

        # A job after every (files / jobs)-th file; a cancelled one runs on the long clip.
        every = max(1, files // jobs)
        for index, path in enumerate(opened, start=1):
            job = index // every if index % every == 0 and index // every <= jobs else 0
            cancel = job > 0 and job % CANCEL_EVERY == 0
            open_file(app, long_clip if cancel else path)
            if job:
                run_job(app, out / f"job {job:02d}.mp4", cancel)
            print(f"  {index} files opened" + (f", job {job}" if job else ""), file=sys.stderr,
                  flush=True)
            if job == 1:
                marks["first job"] = snapshot(app)
        marks["end"] = snapshot(app)
    finally:
        # The web processes and any encoder still running go with the program.
        leftovers = startup.process_tree(app.process.pid)
        app.kill()
        startup.end_processes(leftovers)
    for name, (anonymous, pss, _, shared) in marks.items():
        print(f"  at {name}: anonymous " + ", ".join(f"{k} {v:.1f}" for k, v in anonymous.items())
              + f"; shared {sum(shared.values()):.1f}; PSS "
              + ", ".join(f"{k} {v:.1f}" for k, v in pss.items()), file=sys.stderr)
    return marks


def resident_file_mb(pid):
    """Resident pages of the files `pid` maps (libraries, fonts, data), in MB."""
    found, in_file = 0, False
    try:
        text = Path(f"/proc/{pid}/smaps").read_text()
    except OSError:
        return 0.0
    for line in text.splitlines():
        fields = line.split(None, 5)
        if "-" in fields[0] and len(fields[0]) > 12 and ":" not in fields[0]:
            name = fields[5] if len(fields) > 5 else ""
            # Shared memory shows as deleted files (/SYSV..., /memfd:...): it is no file.
            in_file = name.startswith("/") and not name.endswith("(deleted)")
        elif in_file and fields[0] == "Rss:":
            found += int(fields[1])
    return found / 1024


def snapshot(app):
    """The tree's anonymous memory, its whole PSS, its resident file pages and its shared memory,
    each by role, once it has settled."""
    time.sleep(SETTLE_S)
    pid = app.process.pid
    files = {"main": 0.0, "web": 0.0, "network": 0.0, "other": 0.0}
    for process in startup.process_tree(pid):
        files[startup.role(process, pid)] += resident_file_mb(process)
    return (startup.tree_pss_mb(pid, ANONYMOUS), startup.tree_pss_mb(pid), files,
            startup.tree_pss_mb(pid, SHARED))


def growth(marks, since, part):
    return sum(marks["end"][part].values()) - sum(marks[since][part].values())


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    for name in startup.KNOB_VARIABLES:
        os.environ.pop(name, None)
    program = Path(argv[0]).resolve()
    files = int(argv[1]) if len(argv) > 1 else 50
    jobs = int(argv[2]) if len(argv) > 2 else 10
    work = Path(tempfile.mkdtemp(prefix="clipsqueeze-session-"))
    load_before = startup.load_average()
    try:
        marks = session(program, files, jobs, work)
    except Failed as error:
        print(f"session bench: {error}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"pss_growth_mb: {growth(marks, 'first job', 0):.1f}")
    print(f"pss_growth_mb_from_start: {growth(marks, 'start', 0):.1f}")
    print(f"shm_growth_mb: {growth(marks, 'first job', 3):.1f}")
    print(f"pss_growth_mb_with_files: {growth(marks, 'start', 1):.1f}")
    print(f"resident_file_growth_mb: {growth(marks, 'first job', 2):.1f}")
    print(f"session_load_average: {(load_before + startup.load_average()) / 2:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
