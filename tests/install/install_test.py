#!/usr/bin/python3
"""`make install DESTDIR=<tmp>`: exactly the expected files, with their modes; the desktop entry
and the metainfo pass their validators; the program started through PREFIX/bin/clipsqueeze opens
its window (WM_CLASS, _NET_WM_PID, _NET_WM_ICON, startup notification ended) and a probe through
it reaches the system ffmpeg; `make uninstall` takes everything out again."""

import json
import os
import shutil
import stat
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from session import (APP_ID, ROOT, WM_CLASS, Failed, Program, Results, StartupListener,
                     check_icon_sizes, check_window_facts, desktop_entry, expected_tree,
                     make_clip, project_version, require_display, run, wait_for)

PREFIX = "usr/local"


def tree_of(root):
    """Everything below `root` that is not a folder: path -> ("file", mode) or ("link", target)."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = Path(folder) / name
            relative = str(path.relative_to(root))
            if path.is_symlink():
                found[relative] = ("link", os.readlink(path))
            else:
                found[relative] = ("file", stat.S_IMODE(path.lstat().st_mode))
    return found


def folders_of(root):
    return {str(Path(folder).relative_to(root)): stat.S_IMODE(Path(folder).stat().st_mode)
            for folder, _, _ in os.walk(root) if Path(folder) != Path(root)}


def describe(entry):
    kind, value = entry
    return f"link -> {value}" if kind == "link" else f"file {value:o}"


def main():
    require_display()
    results = Results()
    work = Path(tempfile.mkdtemp(prefix="clipsqueeze-install-"))
    dest = work / "dest"
    prefix_dir = dest / PREFIX
    program = None
    listener = None
    try:
        def install():
            run("make", "-s", "-C", ROOT, "install", f"DESTDIR={dest}")
            return f"DESTDIR={dest}"

        if not results.check("make install DESTDIR=<tmp> succeeds", install):
            return results.close()

        def exact_tree():
            expected = expected_tree(PREFIX)
            found = tree_of(dest)
            missing = sorted(set(expected) - set(found))
            extra = sorted(set(found) - set(expected))
            wrong = [f"{p}: {describe(found[p])}, expected {describe(expected[p])}"
                     for p in sorted(set(expected) & set(found)) if found[p] != expected[p]]
            loose = [f"{d}: {mode:o}" for d, mode in folders_of(dest).items() if mode != 0o755]
            problems = ([f"missing {p}" for p in missing] + [f"unexpected {p}" for p in extra]
                        + wrong + [f"folder mode {d}" for d in loose])
            if problems:
                raise Failed("; ".join(problems))
            listed = set((prefix_dir / "lib/clipsqueeze/install-manifest.txt").read_text().split())
            if {f"{PREFIX}/{p}" for p in listed} != set(expected):
                raise Failed(f"the install manifest lists {sorted(listed)}")
            check_icon_sizes(prefix_dir / "share/icons/hicolor")
            return f"{len(found)} files and links, folders 755, icons as large as their folders"

        results.check("the installed tree is exactly the expected files and modes", exact_tree)

        desktop_file = prefix_dir / "share/applications" / f"{APP_ID}.desktop"
        metainfo_file = prefix_dir / "share/metainfo" / f"{APP_ID}.metainfo.xml"

        def desktop_entry_keys():
            run("desktop-file-validate", desktop_file)
            entry = desktop_entry(desktop_file)
            expected = {"Type": "Application", "Name": "ClipSqueeze", "Exec": "clipsqueeze",
                        "Icon": APP_ID, "Categories": "AudioVideo;Video;",
                        "StartupNotify": "true", "StartupWMClass": WM_CLASS[1]}
            wrong = {k: entry.get(k) for k, v in expected.items() if entry.get(k) != v}
            if wrong:
                raise Failed(f"desktop entry keys {wrong}, expected {expected}")
            if not entry.get("Comment"):
                raise Failed("the desktop entry has no Comment")
            keys = ", ".join(f"{k}={v}" for k, v in expected.items())
            return f"desktop-file-validate clean; {keys}"

        results.check("the desktop entry is valid and names the program, icon and class",
                      desktop_entry_keys)

        def metainfo():
            run("appstreamcli", "validate", "--no-net", metainfo_file)
            component = ElementTree.parse(metainfo_file).getroot()
            facts = {
                "id": component.findtext("id"),
                "name": component.findtext("name"),
                "launchable": component.findtext("launchable"),
                "release": component.find("releases/release").get("version"),
                "categories": [c.text for c in component.findall("categories/category")],
                "content_rating": component.find("content_rating").get("type"),
                "screenshot": bool(component.findtext("screenshots/screenshot/image")),
            }
            expected = {"id": APP_ID, "name": "ClipSqueeze", "launchable": f"{APP_ID}.desktop",
                        "release": project_version(), "categories": ["AudioVideo", "Video"],
                        "content_rating": "oars-1.1", "screenshot": True}
            if facts != expected:
                raise Failed(f"metainfo {facts}, expected {expected}")
            if not component.findtext("summary") or component.find("description") is None:
                raise Failed("metainfo without a summary or a description")
            return f"appstreamcli validate --no-net clean; release {facts['release']}"

        results.check("the metainfo is valid and carries the project's version", metainfo)

        media = work / "media"
        media.mkdir()
        clip = media / "probe me.mp4"
        make_clip(clip)
        startup_id = f"clipsqueeze-install-test-{os.getpid()}_TIME0"

        def window_opens():
            nonlocal listener, program
            listener = StartupListener()
            program = Program([prefix_dir / "bin/clipsqueeze"], work / "home", startup_id)
            program.find_window()
            return f"window {program.window} of process {program.process.pid}"

        if results.check("PREFIX/bin/clipsqueeze opens its window", window_opens):
            results.check("xprop: the window's WM_CLASS, _NET_WM_PID and _NET_WM_ICON sizes",
                          check_window_facts, program.window, program.process.pid)

            def startup_ended():
                wait_for(f"the message 'remove: ID={startup_id}'",
                         lambda: startup_id in listener.ids("remove"), 15)
                return f"remove: ID={startup_id}"

            results.check("the program ends its startup notification once its window is up",
                          startup_ended)

            def probe():
                program.wait_ready()
                program.open_file(clip)
                chosen = program.log_line("file-selected")
                if chosen != str(clip):
                    raise Failed(f"[file-selected] {chosen!r}")
                result = program.log_line("probe-result")
                facts = json.loads(result)
                # Only ffmpeg's report of the clip can tell its codec and picture size.
                if (facts.get("codec"), facts.get("width"), facts.get("height")) != \
                        ("h264", 320, 240):
                    raise Failed(f"[probe-result] {result}")
                return f"[probe-result] {result}"

            results.check("a probe through the installed program runs the system ffmpeg", probe)
        if program is not None:
            program.stop()

        def uninstall():
            run("make", "-s", "-C", ROOT, "uninstall", f"DESTDIR={dest}")
            left = tree_of(dest)
            if left:
                raise Failed(f"left behind: {sorted(left)}")
            if (prefix_dir / "lib/clipsqueeze").exists():
                raise Failed("lib/clipsqueeze is still there")
            return "no file or link left; lib/clipsqueeze gone"

        results.check("make uninstall DESTDIR=<tmp> removes everything it installed", uninstall)
    finally:
        if program is not None:
            program.stop()
        if listener is not None:
            listener.close()
        shutil.rmtree(work, ignore_errors=True)
    return results.close()


if __name__ == "__main__":
    sys.exit(main())
