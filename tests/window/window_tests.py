#!/usr/bin/python3
"""Real-window tests: the built program (build/clipsqueeze) and the probe program (the same shell
over a page that reports what it can do) in real windows, driven with xdotool. Needs a display
with a window manager: `make window-test` runs it under scripts/with-display.sh.

Every wait is bounded and polls a condition; screenshots land in build/window-test/. Each check
is one line, PASS or FAIL; a failed check never stops the ones after it.
"""

import os
import re
import signal
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "e2e"))

from drops import dropped_files  # noqa: E402
from harness import screen, suite  # noqa: E402
from harness.media import LONG_CLIP, make_clip  # noqa: E402
from harness.poll import PATIENCE, Failed, holds_for, within  # noqa: E402
from harness.program import MAIN_TITLE, Program  # noqa: E402
from harness.screen import (active_window, click, click_in, colour_count,  # noqa: E402
                            first_window, key, property_text, run, screenshot, window_name)

# Another build folder (configured like the release preset) can be tested the same way.
BUILD = Path(os.environ.get("CLIPSQUEEZE_BUILD_DIR", ROOT / "build")).resolve()
PROGRAM = BUILD / "clipsqueeze"
PROBE = BUILD / "window-probe" / "window_probe"
OUT = BUILD / "window-test"
ABOUT = "^About ClipSqueeze$"


class Checks:
    """Named checks, each printed as it is decided."""

    def __init__(self):
        self.passed = self.failed = 0

    def result(self, name, ok, why=""):
        if ok:
            print(f"PASS {name}", flush=True)
            self.passed += 1
        else:
            print(f"FAIL {name}{f' ({why})' if why else ''}", flush=True)
            self.failed += 1
        return ok

    def check(self, name, condition):
        """`condition` is a value, or a function that returns one or raises Failed."""
        try:
            value = condition() if callable(condition) else condition
        except Failed as error:
            return self.result(name, False, str(error))
        return self.result(name, bool(value))

    def eventually(self, name, condition, timeout):
        return self.check(name, lambda: within(timeout, condition))


def start(name, binary):
    """`binary` with its own data folder (where its debug.log goes) under the output folder."""
    return Program(binary, OUT / name, home=False)


def find_window(program, timeout):
    try:
        program.wait_window(timeout)
        return True
    except Failed:
        return False


def wait_for_exit(program, timeout):
    """The program's exit code once it has ended within `timeout`; 124 (after killing it) if not."""
    try:
        return program.process.wait(timeout * PATIENCE)
    except subprocess.TimeoutExpired:
        program.kill()
        return 124


def page_drawn(window):
    # A blank web view is one or two colours.
    return colour_count(window) > 16


GL_DRIVER = re.compile(r"/(libLLVM[^/]*\.so[^/]*|[^/]*_dri\.so)$")
# Mesa's front ends: GTK's probe loads the GLX one, WebKit the EGL one.
GLX_DRIVER = re.compile(r"/(libGLX_mesa\.so[^/]*)$")
EGL_DRIVER = re.compile(r"/(libEGL_mesa\.so[^/]*)$")


def gl_drivers(pid, pattern=GL_DRIVER):
    """The OpenGL driver libraries mapped into process `pid`."""
    try:
        lines = Path(f"/proc/{pid}/maps").read_text().splitlines()
    except OSError:
        return set()
    return {match.group(1) for line in lines if (match := pattern.search(line))}


def web_processes(pid):
    """The WebKit web processes the program `pid` started."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            stat = (entry / "stat").read_text()
            # The name may hold spaces and parentheses: the fields after the last ')' are fixed.
            if int(stat[stat.rindex(")") + 2:].split()[1]) == pid and \
                    (entry / "comm").read_text().strip() == "WebKitWebProces":
                found.append(int(entry.name))
        except (OSError, ValueError):
            continue
    return found


def gl_drivers_only_in_web_process(pid):
    """The start-up tuning keeps Mesa and LLVM out of the main process (src/shell/
    startup_tuning_gtk.cpp); the web process needs them, which shows the check can see them."""
    # The web process may map its driver a moment after the first picture shows (seen once on a
    # loaded machine), so it is given a while; the main process must never map one.
    if not within(15, lambda: any(gl_drivers(p) for p in web_processes(pid))):
        raise Failed("the web process maps no OpenGL driver: nothing to compare with")
    if main := gl_drivers(pid):
        raise Failed(f"the main process maps {', '.join(sorted(main))}")
    return True


def no_toolkit_gl_in_web_process(pid):
    """The start-up tuning keeps GTK's OpenGL probe off in the web process too: no GLX driver
    there, while WebKit's EGL one shows the check can see a driver. GTK probes once per display
    and keeps the answer on the root window; no GTK program has probed on the suite's own
    display before this one, so without the setting the web process would."""
    if not within(15, lambda: any(gl_drivers(p, EGL_DRIVER) for p in web_processes(pid))):
        raise Failed("the web process maps no EGL driver: nothing to compare with")
    web = web_processes(pid)
    if glx := set().union(*(gl_drivers(p, GLX_DRIVER) for p in web)):
        raise Failed(f"the web process maps {', '.join(sorted(glx))}")
    return True


# ---------------------------------------------------------------------------------------------
def without_display(c):
    print("== start-up without a display")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    try:
        done = subprocess.run([str(PROGRAM)], env=env, capture_output=True, text=True,
                              timeout=20 * PATIENCE)
        code, stderr_text = done.returncode, done.stderr
    except subprocess.TimeoutExpired as timed_out:
        code, stderr_text = 124, (timed_out.stderr or b"").decode()
    stderr_text = stderr_text.rstrip("\n")
    c.check("no display: non-zero exit code", code not in (0, 124))
    c.check("no display: one line on standard error", len(stderr_text.split("\n")) == 1)
    c.check("no display: the line says why", "cannot start: no display" in stderr_text)
    print(f"   stderr: {stderr_text}")


def program_window(c):
    print("== the program: window, page, closing")
    app = start("real", PROGRAM)
    if find_window(app, 30):
        c.result(f"window maps with the title '{MAIN_TITLE}'", True)
        window = app.window
        c.check("window title is exact", window_name(window) == MAIN_TITLE)
        c.eventually("window opens maximized (_NET_WM_STATE)", app.is_maximized, 10)
        c.eventually("window has the focus", lambda: active_window() == window, 10)
        # Instance: the desktop entry's file name; class: its StartupWMClass.
        c.check("window class names the desktop entry and the program",
                property_text(window, "WM_CLASS").strip()
                == 'WM_CLASS(STRING) = "com.clipsqueeze.desktop", "ClipSqueeze"')
        c.eventually("the page is drawn", lambda: page_drawn(window), 30)
        c.check("OpenGL drivers (Mesa, LLVM) only in the web process, not the main one",
                lambda: gl_drivers_only_in_web_process(app.process.pid))
        c.check("GTK's OpenGL probe off in the web process: no GLX driver, only WebKit's EGL",
                lambda: no_toolkit_gl_in_web_process(app.process.pid))
        screenshot("program")
        app.activate()
        key("alt+F4")
        code = wait_for_exit(app, 15)
        c.check(f"closing the window ends the program with exit code 0 (got {code})", code == 0)
    else:
        c.result(f"window maps with the title '{MAIN_TITLE}'", False)
    app.kill()
    c.check("nothing on standard error", app.stderr_text() == "")


def file_exit(c):
    print("== the program: File > Exit")
    app = start("real-exit", PROGRAM)
    if (find_window(app, 30) and within(10, app.is_maximized)
            and within(30, lambda: page_drawn(app.window))):
        app.activate()
        click_in(app.window, 18, 12)  # File
        menu_shown(app)
        screenshot("file-menu")
        click_in(app.window, 30, 86)  # Exit, below Open... and Reset settings
        code = wait_for_exit(app, 15)
        c.check(f"File > Exit ends the program with exit code 0 (got {code})", code == 0)
    else:
        c.result("File > Exit: the window did not come up", False)
    app.kill()


def menu_shown(app):
    """Waits (bounded) until a menu of the program is open; the click that follows is checked by
    what it does, so a menu that never opened shows as that check failing."""
    def menus():
        return [w for w in screen.windows_named(".*", app.process.pid) if w != app.window and
                "_NET_WM_WINDOW_TYPE_POPUP_MENU" in property_text(w, "_NET_WM_WINDOW_TYPE")]
    within(2, menus)


def probe_page(c):
    print("== the probe page: policy, bridge, navigation")
    (OUT / "probe").mkdir(parents=True, exist_ok=True)
    # A clip long enough that its slow compression is still running when the window is closed.
    make_clip(OUT / "probe" / "input.mp4", **LONG_CLIP)
    app = start("probe", PROBE)
    log = app.log_path
    tick = "[probe] tick: "
    if not (find_window(app, 30) and within(30, lambda: app.logged("[probe] navigation: "))):
        c.result("probe window and page come up", False)
        app.kill()
        return
    for line in ("[probe] module-script: ran app://clipsqueeze",
                 "[probe] inline-script: blocked",
                 "[probe] eval: blocked",
                 "[probe] inline-style: applied",
                 "[probe] csp-violation: img-src https://example.com/probe.png",
                 "[probe] own-image: loaded 4x4",
                 "[probe] stale-picture: not loaded",
                 f"[probe] get-log-path: {log}",
                 "[probe] unknown-command: Command nope not found",
                 "[probe] listening: menu-open number",
                 "[probe] window-open: null",
                 "[probe] navigation: stayed app://clipsqueeze/index.html"):
        c.check(f"page reports: {line.removeprefix('[probe] ')}", app.logged(line))
    c.check("no picture of the page's own origin is a policy matter",
            not app.logged("[probe] csp-violation: img-src app:"))

    def ticks_after(count):
        return lambda: app.count_lines_with(tick) >= count

    app.activate()
    # Real clicks on the probe page's two links (their places are fixed by its layout): one to
    # another origin, one asking for a new window. Nothing opens, nothing ends, the page stays.
    click_in(app.window, 40, 150)  # "elsewhere"
    click_in(app.window, 50, 185)  # "a new window"
    ticks = app.count_lines_with(tick)
    c.eventually("clicked links to other origins and new windows: the page stays",
                 ticks_after(ticks + 4), 10)
    c.check("  ... on its own document",
            app.last_line_with(tick).endswith("at=app://clipsqueeze/index.html"))
    c.check("  ... which was loaded once", app.count_lines_with("module-script") == 1)

    app.activate()
    key("ctrl+o")
    c.eventually("Ctrl+O reaches the page as the menu-open event",
                 lambda: app.logged("[probe] event: menu-open 1"), 10)

    def size_and_ratio():
        line = app.last_line_with(tick)
        return " ".join(part for part in line.split() if part.startswith(("size=", "dpr=")))

    # Ctrl+plus zooms the page a quarter at a time, Ctrl+0 takes it back: at 200 % the page
    # has half the window's width and height to lay itself out in.
    def page_size():
        found = re.search(r"size=(\d+)x(\d+)", size_and_ratio())
        return (int(found.group(1)), int(found.group(2))) if found else None

    before = size_and_ratio()
    width, height = page_size()
    key("ctrl+plus", "ctrl+plus", "ctrl+plus", "ctrl+plus")
    c.eventually(f"Ctrl+plus four times: the page at 200 % ({before})",
                 lambda: page_size() in {(w, h) for w in (width // 2, (width + 1) // 2)
                                         for h in (height // 2, (height + 1) // 2)}, 10)
    key("ctrl+0")
    c.eventually("Ctrl+0: the page back at 100 %", lambda: size_and_ratio() == before, 10)

    click_in(app.window, 61, 12)  # Help
    menu_shown(app)
    click_in(app.window, 70, 36)  # About
    if within(10, lambda: first_window(ABOUT)):
        c.result("Help > About opens 'About ClipSqueeze'", True)
        ticks = app.count_lines_with(tick)
        c.eventually("the page keeps getting replies while the About box is open",
                     ticks_after(ticks + 3), 10)
        screenshot("about")
        key("Escape")
        c.eventually("Esc closes the About box", lambda: not first_window(ABOUT), 10)
    else:
        c.result("Help > About opens 'About ClipSqueeze'", False)

    # openbox: a double click on the title bar toggles maximize. A double click that the window
    # manager took for two single ones is simply given again.
    def restore():
        app.activate()
        click(800, 8, repeat=2, delay_ms=80)
        return within(3, lambda: not app.is_maximized())

    c.check("the window can be restored", any(restore() for _ in range(3)))
    c.eventually("restored inner size is 900x700",
                 lambda: app.logged("[probe] size: 900x700"), 10)
    run("xdotool", "windowsize", app.window, "100", "100")
    c.eventually("the window cannot be made smaller than 480x600",
                 lambda: app.logged("[probe] size: 480x600"), 10)
    # A last size line may still land: the size must stay where it is.
    c.check("  ... and stays at 480x600", lambda: holds_for(
        "the last size line saying 480x600",
        lambda: app.last_line_with("[probe] size: ").endswith("size: 480x600"), 0.3))
    screenshot("probe-minimum")

    # A long compression in a task thread, then the window is closed under it.
    app.activate()
    key("ctrl+o")
    if within(20, lambda: app.logged("[probe] compress: compressing")):
        c.result("a compression runs (its channel delivers 'compressing')", True)
        encoders = run("pgrep", "-P", str(app.process.pid), "-x", "ffmpeg", check=False)
        c.check("  ... with ffmpeg running", len(encoders.stdout.split()) >= 1)
        c.check("  ... and channel indices start at 0",
                app.logged("[probe] compress: compressing index=0"))
        app.activate()
        key("alt+F4")

        def windows_of_the_program():
            found = run("xdotool", "search", "--onlyvisible", "--pid", str(app.process.pid),
                        check=False)
            return len(found.stdout.split())

        c.eventually("closing the window during a compression asks first (a second window)",
                     lambda: windows_of_the_program() >= 2, 15)
        key("alt+s")  # Stop and quit
        code = wait_for_exit(app, 15)
        c.check(f"  ... and Stop and quit exits with code 0 (got {code})", code == 0)
        c.eventually("  ... with its ffmpeg stopped",
                     lambda: all(not os.path.exists(f"/proc/{pid}")
                                 for pid in encoders.stdout.split()), 10)
        for pid in encoders.stdout.split():
            subprocess.run(["kill", pid], capture_output=True)
    else:
        c.result("a compression runs (its channel delivers 'compressing')", False)
    app.kill()
    c.check("the probe wrote nothing to standard error", app.stderr_text() == "")


def main():
    if not PROGRAM.exists() or not os.access(PROGRAM, os.X_OK):
        print(f"window tests: {PROGRAM} is missing (run make build first)", file=sys.stderr)
        return 1
    build_log = BUILD / "window-test.build.log"
    with open(build_log, "w") as log:
        built = subprocess.run(["cmake", "--build", str(BUILD), "--target", "window_probe"],
                               stdout=log, stderr=subprocess.STDOUT)
    if built.returncode != 0:
        sys.stderr.write(build_log.read_text())
        print("window tests: the probe program did not build", file=sys.stderr)
        return 1
    suite.start("window tests", OUT)

    c = Checks()
    without_display(c)
    program_window(c)
    file_exit(c)
    probe_page(c)
    dropped_files(c, lambda name: start(name, PROGRAM), OUT)

    shots = ("program", "file-menu", "about", "probe-minimum")
    print(f"\nScreenshots: {' '.join(str(OUT / f'{name}.png') for name in shots)}")
    print(f"{c.passed} passed, {c.failed} failed")
    return 0 if c.failed == 0 else 1


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
