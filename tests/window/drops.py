"""Window tests: files dragged from another X client (a GTK drag source offering text/uri-list,
as a file manager does) onto the program's window. Run by window_tests.py."""

import subprocess
import time
from pathlib import Path

from harness.media import make_clip
from harness.poll import Failed, wait_for
from harness.screen import activate, geometry, key, run, screenshot, window_name, windows_named

DRAG_SOURCE = Path(__file__).resolve().parent / "drag_source.py"


def gtk_for_python():
    return subprocess.run(["/usr/bin/python3", "-c",
                           "import gi; gi.require_version('Gtk', '3.0')"]).returncode == 0


def drag_onto(paths, to_x, to_y):
    """Shows a drag source offering `paths`, presses on it and moves the pointer in steps to
    (to_x, to_y), where it lets go. False if the source did not come up."""
    source = subprocess.Popen(["/usr/bin/python3", str(DRAG_SOURCE), *map(str, paths)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        try:
            window = wait_for("the drag source", lambda: windows_named("^drag source$"), 10)[0]
        except Failed:
            return False
        g = geometry(window)
        x, y = g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2
        run("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
        # A hand's steps: GTK starts the drag once the pointer has moved past its threshold with
        # the button held, then follows it to the window under it.
        for step in range(1, 11):
            run("xdotool", "mousemove", str(x + step * 4), str(y + step * 4))
            time.sleep(0.05)
        for step in range(1, 11):
            run("xdotool", "mousemove", str(x + (to_x - x) * step // 10),
                str(y + (to_y - y) * step // 10))
            time.sleep(0.05)
        run("xdotool", "mouseup", "1")
        time.sleep(0.5)  # the source answers the drop's request for the files before it goes
        return True
    finally:
        source.terminate()
        source.wait()


def dropped_files(c, start, out):
    print("== the program: files dropped on the window")
    if not gtk_for_python():
        c.result("dropping files: the drag source needs Debian's python3-gi and gir1.2-gtk-3.0",
                 False)
        return
    drops = out / "drops"
    (drops / "a folder.mp4").mkdir(parents=True, exist_ok=True)
    clip = drops / "日本 clip (1).MP4"
    make_clip(clip, "320x240", 2, audio=False, fast=True)
    notes = drops / "notes.txt"
    notes.write_text("notes\n")
    app = start("drop")
    try:
        app.wait_window(30)
        app.wait_maximized()
    except Failed as error:
        c.result("dropping files: the window comes up", False, str(error))
        app.kill()
        return
    g = app.geometry
    middle = (g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2)
    chosen = f"[file-selected] {clip}"

    def selected_at_least(count):
        return app.count_lines_with(chosen) >= count

    # A drag that the window did not get is simply made again.
    for _ in range(3):
        if drag_onto([clip], *middle) and c.within_quietly(10, lambda: selected_at_least(1)):
            break
    c.eventually('a dropped video file is chosen: "[file-selected]" with its exact path',
                 lambda: selected_at_least(1), 10)
    c.eventually("  ... and probed", lambda: app.logged('"file_name":"日本 clip (1).MP4"}'), 20)
    screenshot("drop-ready")
    drag_onto([notes], *middle)
    drag_onto([clip, notes], *middle)
    drag_onto([drops / "a folder.mp4"], *middle)
    screenshot("drop-refused")
    # The same file once more: its line proves the page was still there for the drops before
    # it, which it refused without a trace in the log.
    for _ in range(3):
        if drag_onto([clip], *middle) and c.within_quietly(10, lambda: selected_at_least(2)):
            break
    c.eventually("after refused drops the page is still there and takes the next one",
                 lambda: selected_at_least(2), 10)
    c.check("  ... with nothing chosen in between",
            app.count_lines_with("[file-selected]") == 2)
    c.check("  ... in the same window", window_name(app.window) == "ClipSqueeze - Desktop")
    activate(app.window)
    key("alt+F4")
    try:
        app.exit_code(15)
    except Failed:
        pass
    app.kill()
    c.check("dropping files: nothing on standard error", app.stderr_text() == "")
