#!/usr/bin/python3
"""Acceptance suite: drives the shipped build/clipsqueeze from outside, as a person would.

Keys and clicks go through xdotool (XTEST), files are chosen in the real GTK dialogs, ffmpeg and
the files are real. What the suite checks is what a person sees (screenshots, read back with OCR)
and what the program writes to its own debug.log. Every wait is on a condition, with a bound.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
APP = Path(os.environ.get("CLIPSQUEEZE_APP", ROOT / "build" / "clipsqueeze"))
SHOTS = ROOT / "build" / "e2e"
MAIN_TITLE = "ClipSqueeze - Desktop"


class Failed(Exception):
    pass


def run(*args, check=True, **kwargs):
    return subprocess.run(args, check=check, capture_output=True, text=True, **kwargs)


def wait_for(what, condition, timeout=30.0, interval=0.1):
    """Polls `condition` until it returns something truthy; fails naming `what` after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def xdotool(*args):
    return run("xdotool", *args, check=False).stdout.strip()


def key(*keys):
    for name in keys:
        run("xdotool", "key", "--clearmodifiers", name)
        time.sleep(0.05)


def windows_named(pattern):
    found = xdotool("search", "--onlyvisible", "--name", pattern)
    return [w for w in found.split() if w]


def screenshot(name):
    path = SHOTS / f"{name}.png"
    run("import", "-window", "root", str(path))
    return path


def ocr(name, crop=None):
    """Reads the text on screen now; `crop` is (x, y, width, height) in screen pixels."""
    path = screenshot(name)
    source = str(path)
    if crop:
        x, y, w, h = crop
        cropped = SHOTS / f"{name}-crop.png"
        run("convert", source, "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(cropped))
        source = str(cropped)
    scaled = SHOTS / f"{name}-ocr.png"
    # Tesseract reads small UI text far better at twice the size.
    run("convert", source, "-resize", "200%", "-colorspace", "Gray", str(scaled))
    text = run("tesseract", str(scaled), "-", "--psm", "6").stdout
    scaled.unlink()
    return " ".join(text.split())


def wait_for_text(name, pattern, timeout=30.0, crop=None):
    """Waits until the screen shows text matching `pattern` (a regex); returns the match."""
    last = [""]

    def seen():
        last[0] = ocr(name, crop)
        return re.search(pattern, last[0])

    try:
        return wait_for(f"the screen to show {pattern!r}", seen, timeout, interval=0.3)
    except Failed as error:
        raise Failed(f"{error}; the screen read: {last[0]!r}") from None


def human_size(n):
    """The page's size format, to compare with what the screen shows."""
    if n < 1024:
        return f"{n} B"
    if n < 1048576:
        return f"{n / 1024:.1f} KB"
    if n < 1073741824:
        return f"{n / 1048576:.1f} MB"
    return f"{n / 1073741824:.2f} GB"


# ---------------------------------------------------------------------------------------------
# Media


def make_clip(path, size, seconds, source="testsrc", audio=True, fast=False, crf=None):
    args = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
            "-f", "lavfi", "-i", f"{source}=size={size}:rate=25:duration={seconds}"]
    if audio:
        args += ["-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}"]
    args += ["-c:v", "libx264", "-pix_fmt", "yuv420p"]
    if fast:
        args += ["-preset", "ultrafast"]
    if crf is not None:
        args += ["-crf", str(crf)]
    if audio:
        args += ["-c:a", "aac", "-shortest"]
    run(*args, str(path))


def ffprobe(path):
    out = run("ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", str(path))
    return json.loads(out.stdout)


def top_level_atoms(path):
    atoms = []
    with open(path, "rb") as f:
        while True:
            header = f.read(8)
            if len(header) < 8:
                return atoms
            size = int.from_bytes(header[:4], "big")
            kind = header[4:8].decode("latin-1")
            if size == 1:
                size = int.from_bytes(f.read(8), "big")
                f.seek(size - 16, 1)
            elif size == 0:
                atoms.append(kind)
                return atoms
            else:
                f.seek(size - 8, 1)
            atoms.append(kind)


def check_output_mp4(path, width=None, height=None):
    info = ffprobe(path)
    video = [s for s in info["streams"] if s["codec_type"] == "video"]
    audio = [s for s in info["streams"] if s["codec_type"] == "audio"]
    if not video or video[0]["codec_name"] != "h264":
        raise Failed(f"{path.name}: expected an H.264 video stream, got {video}")
    if not audio or audio[0]["codec_name"] != "aac":
        raise Failed(f"{path.name}: expected an AAC audio stream")
    audio_rate = int(audio[0].get("bit_rate", 0))
    # A plain tone needs less than the 128k the encoder is given; anything near it will do.
    if not 90_000 <= audio_rate <= 140_000:
        raise Failed(f"{path.name}: audio at {audio_rate} b/s, expected about 128k")
    atoms = top_level_atoms(path)
    if "moov" not in atoms or "mdat" not in atoms or atoms.index("moov") > atoms.index("mdat"):
        raise Failed(f"{path.name}: index not at the front (atoms {atoms})")
    if b"crf=30.0" not in path.read_bytes():
        raise Failed(f"{path.name}: x264 settings do not say crf=30.0")
    if width is not None and (video[0]["width"], video[0]["height"]) != (width, height):
        raise Failed(f"{path.name}: {video[0]['width']}x{video[0]['height']}, "
                     f"expected {width}x{height}")
    return f"h264 {video[0]['width']}x{video[0]['height']} + aac {audio_rate} b/s, atoms {atoms}"


def close_stray_dialogs():
    """A failed scenario may leave a dialog open, holding the keyboard: close it."""
    for title in ("^About ClipSqueeze$", "^Open$", "^Save$"):
        for window in windows_named(title):
            run("xdotool", "windowactivate", "--sync", window, check=False)
            key("Escape")


# ---------------------------------------------------------------------------------------------
# The program


class App:
    """One run of the shipped program with its own home folder (and so its own debug.log)."""

    def __init__(self, home):
        self.home = home
        self.log_path = home / "share" / "com.clipsqueeze.desktop" / "logs" / "debug.log"
        env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "share"))
        self.process = subprocess.Popen([str(APP)], env=env, stdout=subprocess.DEVNULL,
                                        stderr=open(home / "stderr.txt", "w"))
        self.window = wait_for("the main window to map",
                               lambda: (windows_named(f"^{MAIN_TITLE}$") or [None])[0])
        # The window maps at its restored size and is maximized a moment later.
        wait_for("the main window to be maximized", self.is_maximized, 15)

    def is_maximized(self):
        state = run("xprop", "-id", self.window, "_NET_WM_STATE", check=False).stdout
        return "MAXIMIZED_VERT" in state and "MAXIMIZED_HORZ" in state

    @property
    def geometry(self):
        """Read afresh each time: the window manager may still be moving or sizing it."""
        values = dict(line.split("=", 1) for line in
                      xdotool("getwindowgeometry", "--shell", self.window).splitlines())
        return {k: int(v) for k, v in values.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def activate(self):
        run("xdotool", "windowactivate", "--sync", self.window, check=False)

    def log_lines(self):
        try:
            return self.log_path.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []

    def wait_log(self, tag, timeout=60.0, after=0):
        """Waits for the first line with this tag among the lines after the first `after`."""
        prefix = f"[{tag}] "

        def find():
            for index, line in enumerate(self.log_lines()[after:], start=after):
                message = line[13:] if re.match(r"\d\d:\d\d:\d\d\.\d\d\d ", line) else None
                if message is None:
                    raise Failed(f"log line without a time stamp: {line!r}")
                if message.startswith(prefix):
                    return (index, message[len(prefix):])
            return None

        return wait_for(f"the log line [{tag}]", find, timeout)

    def page_crop(self):
        g = self.geometry
        return (g["X"], g["Y"], g["WIDTH"], min(g["HEIGHT"], 700))

    def focus_page_start(self):
        """Clicks empty page ground below the column so Tab starts from the top of the page."""
        g = self.geometry
        self.activate()
        run("xdotool", "mousemove", str(g["X"] + 40), str(g["Y"] + g["HEIGHT"] - 40), "click", "1")
        time.sleep(0.2)

    def press_page_button(self, tabs):
        self.focus_page_start()
        key(*["Tab"] * tabs)
        key("Return")

    def menu(self, *path):
        """Opens the menu bar with F10 and walks it with the arrow keys, as a keyboard user does."""
        self.activate()
        key("F10")
        time.sleep(0.3)
        key(*path)

    def choose_in_dialog(self, title, path, replace_name=False):
        dialog = wait_for(f"the {title} dialog", lambda: (windows_named(f"^{title}$") or [None])[0])
        run("xdotool", "windowactivate", "--sync", dialog, check=False)
        # xdotool type drops characters missing from the keymap: paste the path instead. xclip
        # serves the clipboard in the foreground until we stop it (never another run's xclip).
        clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        try:
            clipboard.stdin.write(str(path).encode())
            clipboard.stdin.close()
            wait_for("the path on the clipboard", lambda: run(
                "xclip", "-o", "-selection", "clipboard", check=False).stdout == str(path), 10)
            key("ctrl+a" if replace_name else "ctrl+l")
            time.sleep(0.2)
            key("ctrl+v")
            time.sleep(0.2)
            key("Return")
        finally:
            clipboard.kill()
            clipboard.wait()
        wait_for(f"the {title} dialog to close", lambda: not windows_named(f"^{title}$"), 15)
        return dialog

    def exit_code(self, timeout=20.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed(f"the program did not end within {timeout:.0f} s") from None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# ---------------------------------------------------------------------------------------------
# Scenarios


class Suite:
    def __init__(self, work):
        self.work = work
        self.results = []

    def scenario(self, name, body):
        started = time.monotonic()
        try:
            detail = body()
            self.results.append((name, True, detail or ""))
            print(f"PASS {name} ({time.monotonic() - started:.1f} s) {detail or ''}", flush=True)
        except Exception as error:  # noqa: BLE001 - every failure is reported, then the next runs
            self.results.append((name, False, str(error)))
            print(f"FAIL {name}: {error}", flush=True)
            if not isinstance(error, Failed):
                traceback.print_exc()
            close_stray_dialogs()

    def new_app(self, name):
        home = self.work / f"home-{name}"
        home.mkdir()
        return App(home)


def main():
    if not APP.exists():
        print(f"{APP} is missing: run make build first", file=sys.stderr)
        return 2
    shutil.rmtree(SHOTS, ignore_errors=True)
    SHOTS.mkdir(parents=True)
    work = Path(tempfile.mkdtemp(prefix="clipsqueeze-e2e-"))
    media = work / "media é 日本"
    media.mkdir()
    out = work / "out"
    out.mkdir()

    clip = media / "clip \"one\" été.mp4"
    hd = media / "hd.mp4"
    long_clip = media / "long.mp4"
    not_video = media / "notes.txt"
    # A generous source quality, so that the default settings make the file smaller.
    make_clip(clip, "640x480", 5, source="testsrc2", crf=12)
    make_clip(hd, "1920x1080", 2, fast=True)
    # Busy noise keeps the encoder working long enough to watch and cancel it.
    make_clip(long_clip, "1920x1080", 60, source="testsrc2", fast=True)
    not_video.write_text("this is not a video\n")

    suite = Suite(work)
    app = None

    def start():
        nonlocal app
        app = suite.new_app("main")
        name = run("xdotool", "getwindowname", app.window).stdout.strip()
        if name != MAIN_TITLE:
            raise Failed(f"title {name!r}")
        wait_for_text("01-empty", r"Select a video file", crop=app.page_crop())
        geometry = app.geometry
        screen_width = int(xdotool("getdisplaygeometry").split()[0])
        if geometry["WIDTH"] < screen_width * 0.9:
            raise Failed(f"maximized window only {geometry['WIDTH']} wide on a "
                         f"{screen_width} wide screen")
        return f"window {geometry['WIDTH']}x{geometry['HEIGHT']}, maximized"

    def open_with_ctrl_o():
        app.activate()
        key("ctrl+o")
        app.choose_in_dialog("Open", clip)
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

    def compress_default():
        target = out / "clip default.mp4"
        lines_before = len(app.log_lines())
        # Ready: Change file, the Quality / Target size choice, slider, list, Compress Video.
        app.press_page_button(tabs=5)
        app.choose_in_dialog("Save", target, replace_name=True)
        _, start = app.wait_log("compress-start", after=lines_before)
        settings = json.loads(start)
        if list(settings.items()) != [("quality", 65), ("resolution", "original"), ("crf", 30),
                                      ("outputPath", str(target))]:
            raise Failed(f"compress-start {start}")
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

    def compress_720p():
        target = out / "hd 720.mp4"
        # Done: Change file, Compress Again, New File.
        app.press_page_button(tabs=3)
        wait_for_text("04-new-file", r"Select a video file", crop=app.page_crop())
        lines_before = len(app.log_lines())
        app.activate()
        key("ctrl+o")
        app.choose_in_dialog("Open", hd)
        app.wait_log("probe-result", after=lines_before)
        wait_for_text("05-hd-ready", r"1920.1080", crop=app.page_crop())
        app.focus_page_start()
        key("Tab", "Tab", "Tab", "Tab", "Down", "Down")  # Original -> 1080p -> 720p
        wait_for_text("06-hd-720", r"720p", crop=app.page_crop())
        key("Tab", "Return")
        app.choose_in_dialog("Save", target, replace_name=True)
        _, start = app.wait_log("compress-start", after=lines_before)
        if json.loads(start)["resolution"] != "720":
            raise Failed(f"compress-start {start}")
        app.wait_log("compress-done", after=lines_before, timeout=120)
        return check_output_mp4(target, 1280, 720)

    def open_and_start_long(name, target):
        lines_before = len(app.log_lines())
        app.activate()
        key("ctrl+o")
        app.choose_in_dialog("Open", long_clip)
        app.wait_log("probe-result", after=lines_before)
        wait_for_text(f"{name}-ready", r"1920.1080.*Compress", crop=app.page_crop())
        app.press_page_button(tabs=5)
        app.choose_in_dialog("Save", target, replace_name=True)
        app.wait_log("compress-start", after=lines_before)
        wait_for_text(f"{name}-compressing", r"Compressing \(H.264 re-encoding\)",
                      crop=app.page_crop(), timeout=60)
        return lines_before

    def cancel_during_job():
        target = out / "long cancelled.mp4"
        # Done state from the previous scenario: start over first.
        app.press_page_button(tabs=3)
        wait_for_text("07-empty-again", r"Select a video file", crop=app.page_crop())
        lines_before = open_and_start_long("08", target)
        app.press_page_button(tabs=1)  # Compressing: Cancel is the only button
        app.wait_log("cancel", after=lines_before)
        _, error = app.wait_log("compress-error", after=lines_before)
        if error != "ffmpeg exited with code 1":
            raise Failed(f"compress-error {error!r}")
        wait_for_text("09-cancelled", r"ffmpeg exited with code 1.*Compress Video",
                      crop=app.page_crop())
        if not target.exists():
            raise Failed("the partial output file is gone")
        if any(line.endswith("[cancel] ") for line in app.log_lines()[lines_before:]) is False:
            raise Failed("no '[cancel] ' line with its trailing space")
        return f"partial file {target.stat().st_size} bytes left in place"

    def not_a_video():
        lines_before = len(app.log_lines())
        app.activate()
        key("ctrl+o")
        app.choose_in_dialog("Open", not_video)
        _, error = app.wait_log("probe-error", after=lines_before)
        if error != "Could not determine video duration":
            raise Failed(f"probe-error {error!r}")
        wait_for_text("10-not-video",
                      r"Select a video file.*Failed to read video: Could not determine video duration",
                      crop=app.page_crop())
        return "error box shown over the file picker"

    def menu_open_and_cancel():
        lines_before = len(app.log_lines())
        app.menu("Down", "Return")  # File > Open...
        dialog = wait_for("the Open dialog", lambda: (windows_named("^Open$") or [None])[0])
        screenshot("11-menu-open-dialog")
        run("xdotool", "windowactivate", "--sync", dialog, check=False)
        key("Escape")
        wait_for("the Open dialog to close", lambda: not windows_named("^Open$"), 10)
        time.sleep(0.5)  # give a wrongly logged line the chance to appear before checking
        if app.log_lines()[lines_before:]:
            raise Failed(f"a cancelled dialog logged {app.log_lines()[lines_before:]}")
        wait_for_text("12-after-cancel", r"Failed to read video", crop=app.page_crop())
        return "File > Open... opened the dialog; Esc changed nothing"

    def about_box():
        lines_before = len(app.log_lines())
        app.menu("Right", "Down", "Return")  # Help > About
        about = wait_for("the About box", lambda: (windows_named("^About ClipSqueeze$") or [None])[0])
        values = dict(line.split("=", 1) for line in
                      xdotool("getwindowgeometry", "--shell", about).splitlines())
        # Leave out the icon column: its picture confuses the text recognition of the first line.
        # The reported origin can sit below the top of the client area; take a margin above.
        crop = (int(values["X"]) + 60, int(values["Y"]) - 40, int(values["WIDTH"]) - 60,
                int(values["HEIGHT"]) + 40)
        text = wait_for_text("13-about", r"Name: ClipSqueeze", crop=crop).string
        expected = ["Name: ClipSqueeze", "Version: 1.0.0", "Website: https://clipsqueeze.app",
                    "Fast video compression with native ffmpeg.",
                    "No file size limits. No internet required.", "OK"]
        position = 0
        for part in expected:
            found = text.find(part, position)
            if found < 0:
                raise Failed(f"About box lacks {part!r} (in order): {text!r}")
            position = found + len(part)
        run("xdotool", "windowactivate", "--sync", about, check=False)
        key("Escape")
        wait_for("the About box to close", lambda: not windows_named("^About ClipSqueeze$"), 10)
        if app.log_lines()[lines_before:]:
            raise Failed("the About box made the page log something")
        return "five parts in order; Esc closed it"

    def restart(name, shot):
        """A new run of the program, the earlier one stopped, showing its empty screen."""
        nonlocal app
        if app is not None:
            app.kill()
        app = suite.new_app(name)
        wait_for_text(shot, r"Select a video file", crop=app.page_crop())

    def expect_exit_code_zero(what):
        code = app.exit_code()
        if code != 0:
            raise Failed(f"{what}: exit code {code}")
        return f"{what}: exit code 0"

    def exit_during_job():
        open_and_start_long("14", out / "long exit.mp4")
        app.menu("Down", "Down", "Return")  # File > Exit (the separator is skipped)
        return expect_exit_code_zero("File > Exit during a job")

    def close_window_during_job():
        restart("close", "15-second-run")
        open_and_start_long("16", out / "long closed.mp4")
        # The window manager's close button, top right of the title bar.
        app.activate()
        geometry = app.geometry
        frame_x = geometry["X"] + geometry["WIDTH"] - 10
        run("xdotool", "mousemove", str(frame_x), "9", "click", "1")
        return expect_exit_code_zero("closing the window during a job")

    def close_window_idle():
        restart("idle", "17-third-run")
        app.activate()
        key("alt+F4")
        return expect_exit_code_zero("Alt+F4 while idle")

    try:
        suite.scenario("start-up: maximized window with its title and the page", start)
        if app is not None:
            suite.scenario("Ctrl+O opens the Open dialog; the clip's facts are shown",
                           open_with_ctrl_o)
            suite.scenario("compress with default settings through the Save dialog",
                           compress_default)
            suite.scenario("720p on a 1080p clip gives 1280x720", compress_720p)
            suite.scenario("Cancel during a job", cancel_during_job)
            suite.scenario("a file that is not a video", not_a_video)
            suite.scenario("File > Open... opens the dialog; cancelling changes nothing",
                           menu_open_and_cancel)
            suite.scenario("Help > About shows the box; Esc closes it", about_box)
            suite.scenario("File > Exit during a job ends with exit code 0", exit_during_job)
        suite.scenario("closing the window during a job ends with exit code 0",
                       close_window_during_job)
        suite.scenario("Alt+F4 while idle ends with exit code 0", close_window_idle)
    finally:
        if app is not None:
            app.kill()
        # Jobs are neither waited for nor cancelled at exit; stop their encoders here.
        run("pkill", "-f", f"ffmpeg.*{work}", check=False)
        shutil.rmtree(work, ignore_errors=True)

    failed = [name for name, ok, _ in suite.results if not ok]
    print(f"\n{len(suite.results) - len(failed)} of {len(suite.results)} scenarios passed; "
          f"screenshots in {SHOTS}")
    return 1 if failed else 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
