#!/usr/bin/python3
"""Acceptance, the user's files: an output that is the original by a symlink is refused before
ffmpeg starts, and a replace cancelled midway leaves the file it was to replace as it was.

How they run and what they share: harness/acceptance.py.
"""

import shutil

from harness import acceptance, suite
from harness.acceptance import sha256
from harness.dialogs import choose_file, confirm_replace
from harness.media import ROOT
from harness.poll import Failed, wait_for
from harness.screen import wait_for_text

TITLE = "acceptance: the user's files"
SHOTS = ROOT / "build" / "e2e-users-files"

scenarios, scenario = suite.scenario_list()


@scenario("a symlink to the original as output is refused; the original is intact",
          needs_app=False)
def output_links_to_input(s):
    s.restart("link", "31-link-run")
    app = s.app
    link = s.out / "link to the clip.mp4"
    link.symlink_to(s.clip)
    before = sha256(s.clip)
    lines_before = s.open_ready(s.clip, "32-link-ready", r"640.480.*Compress")
    app.press_page_button(tabs=5)
    choose_file("Save", link, replace_name=True)
    confirm_replace()
    _, refused = app.wait_log("compress-invoke-error", after=lines_before)
    expected = "The output is the same file as the input; choose another name"
    if refused != expected:
        raise Failed(f"compress-invoke-error {refused!r}, expected {expected!r}")
    wait_for_text("33-link-refused", r"Compression failed: The output is the same file",
                  crop=app.page_crop())
    logged = app.log_lines()[lines_before:]
    if any("[compress-done]" in line for line in logged):
        raise Failed("a success was logged for a refused job")
    if sha256(s.clip) != before or not link.is_symlink():
        raise Failed("the original or the link changed")
    return f"refused with {refused!r}; the original's {s.clip.stat().st_size} bytes unchanged"


@scenario("replacing a file, then cancelling, leaves that file as it was")
def replace_then_cancel(s):
    app = s.app
    target = s.out / "kept as it was.mp4"
    shutil.copyfile(s.clip, target)
    before = sha256(target)
    lines_before = s.open_and_start_long("34", target, replace=True)

    # Cancel only once ffmpeg is writing, so that the file it writes could have been the old one.
    def writing():
        return [p for p in s.out.glob(".kept as it was.clipsqueeze-*.mp4")
                if p.stat().st_size > 0]
    temporary = wait_for("ffmpeg writing beside the file it replaces", writing, 60)[0]
    app.press_page_button(tabs=1)  # Compressing: Cancel is the only button
    app.wait_log("cancel", after=lines_before)
    _, error = app.wait_log("compress-error", after=lines_before)
    if error != "ffmpeg exited with code 1":
        raise Failed(f"compress-error {error!r}")
    wait_for_text("35-replace-cancelled",
                  r"ffmpeg exited with code 1.*original is unchanged",
                  crop=app.page_crop())
    if sha256(target) != before:
        raise Failed("the file chosen to be replaced changed")
    if temporary.exists():
        raise Failed(f"the unfinished file {temporary.name!r} is left beside it")
    return f"{target.stat().st_size} bytes unchanged; the unfinished {temporary.name!r} removed"


if __name__ == "__main__":
    acceptance.run_script(TITLE, SHOTS, scenarios)
