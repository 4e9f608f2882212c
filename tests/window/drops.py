"""Window tests: files dragged from another X client (a GTK drag source offering text/uri-list,
as a file manager does) onto the program's window. Run by window_tests.py."""

from harness.drag import drag_onto, drag_until, gtk_for_python
from harness.media import make_clip
from harness.poll import Failed
from harness.screen import activate, key, screenshot, window_name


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

    drag_until([clip], *middle, lambda: selected_at_least(1))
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
    drag_until([clip], *middle, lambda: selected_at_least(2))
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
