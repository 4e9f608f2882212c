#!/usr/bin/python3
"""`make package`: the .deb's control facts (version from CMake, Depends from dpkg-shlibdeps plus
ffmpeg, no maintainer scripts), its contents, lintian with no errors; then a real install with
apt-get on this machine, the program started from its desktop entry (gtk-launch), its window
seen, and a purge that leaves nothing behind.

The real install changes this machine's /usr, like any package. The test purges its own package
in every case, and leaves a marker while it is installed: a package found at the start with the
marker is an interrupted run's, purged before going on; one without it is someone's own install,
left alone, and the on-machine cases are skipped with a note."""

import os
import re
import shutil
import signal
import sys
import tempfile
from pathlib import Path

from session import (APP_ID, ROOT, TITLE, Failed, Program, Results, StartupListener,
                     check_icon_sizes, check_window_facts, expected_tree, project_version,
                     require_display, run, wait_for)

SHOTS = ROOT / "build" / "install-test"
INSTALLED_PROGRAM = "/usr/lib/clipsqueeze/clipsqueeze"
# Root's, like the package: only a run of this test (as root) can have written it.
MARKER = Path("/var/lib/clipsqueeze-install-test/installed-by-test")


def sudo():
    return [] if os.geteuid() == 0 else ["sudo"]


def installed_version():
    result = run("dpkg-query", "-W", "-f=${db:Status-Status} ${Version}", "clipsqueeze",
                 check=False)
    status = result.stdout.split()
    return status[1] if result.returncode == 0 and status and status[0] == "installed" else None


def set_marker(present):
    if present:
        run(*sudo(), "install", "-D", "-m", "644", "/dev/null", MARKER)
    else:
        run(*sudo(), "rm", "-rf", MARKER.parent, check=False)


def purge():
    return run(*sudo(), "apt-get", "purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=600",
               "clipsqueeze", check=False)


def installed_process():
    """The process running the installed program (other builds of it may run on this machine)."""
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and os.readlink(entry / "exe") == INSTALLED_PROGRAM:
                return int(entry.name)
        except OSError:
            continue
    return None


def stop_process(pid):
    try:
        os.kill(pid, signal.SIGTERM)
        wait_for(f"process {pid} to end", lambda: not Path(f"/proc/{pid}").exists(), 10)
    except ProcessLookupError:
        pass
    except Failed:
        os.kill(pid, signal.SIGKILL)


def package_files(deb):
    """Path (no leading "./") -> (kind, mode or link target, owner) from dpkg-deb --contents."""
    listing = {}
    for line in run("dpkg-deb", "--contents", deb).stdout.splitlines():
        fields = line.split(None, 5)
        mode, owner, name = fields[0], fields[1], fields[5]
        if mode.startswith("d"):
            continue
        name = name[2:]
        if mode.startswith("l"):
            name, target = name.split(" -> ", 1)
            listing[name] = ("link", target, owner)
        else:
            bits = sum(1 << (8 - i) for i, c in enumerate(mode[1:10]) if c != "-")
            listing[name] = ("file", bits, owner)
    return listing


def main():
    require_display()
    results = Results()
    version = project_version()
    deb = ROOT / "build" / f"clipsqueeze_{version}_amd64.deb"
    shutil.rmtree(SHOTS, ignore_errors=True)
    SHOTS.mkdir(parents=True)

    def build_package():
        deb.unlink(missing_ok=True)
        run("make", "-s", "-C", ROOT, "package")
        if not deb.is_file():
            raise Failed(f"{deb} was not made")
        return f"{deb.name}, {deb.stat().st_size // 1024} KiB"

    if not results.check("make package builds build/clipsqueeze_<version>_amd64.deb",
                         build_package):
        return results.close()

    def control_facts():
        info = run("dpkg-deb", "--info", deb).stdout
        fields = dict(re.findall(r"^ (\S+): (.*)$", info, re.M))
        for key, value in {"Package": "clipsqueeze", "Version": version,
                           "Architecture": "amd64"}.items():
            if fields.get(key) != value:
                raise Failed(f"{key}: {fields.get(key)!r}, expected {value!r}")
        depends = [d.strip().split()[0] for d in fields.get("Depends", "").split(",")]
        # What dpkg-shlibdeps finds for a wx + WebKitGTK program, and the ffmpeg it runs.
        for needed in ("libc6", "libstdc++6", "libwxgtk3.2-1", "libwxgtk-webview3.2-1",
                       "libwebkit2gtk-4.0-37", "libgtk-3-0", "ffmpeg"):
            if needed not in depends:
                raise Failed(f"Depends lacks {needed}: {fields.get('Depends')}")
        members = re.findall(r"^\s+\d+ bytes,\s+\d+ lines\s+(?:\*\s+)?(\S+)", info, re.M)
        if sorted(members) != ["control", "md5sums"]:
            raise Failed(f"control members {members}; no maintainer scripts are expected")
        return f"Version {version}; Depends: {fields['Depends']}; members {members}"

    results.check("dpkg-deb --info: version, computed Depends, no maintainer scripts",
                  control_facts)

    expected = expected_tree("usr", packaged=True)

    def contents():
        listing = package_files(deb)
        found = {path: (kind, value) for path, (kind, value, _) in listing.items()}
        problems = [f"missing {p}" for p in sorted(set(expected) - set(found))]
        problems += [f"unexpected {p}" for p in sorted(set(found) - set(expected))]
        problems += [f"{p}: {found[p]}, expected {expected[p]}"
                     for p in sorted(set(found) & set(expected)) if found[p] != expected[p]]
        problems += [f"{p} owned by {o}" for p, (_, _, o) in listing.items() if o != "root/root"]
        if problems:
            raise Failed("; ".join(problems))
        return f"{len(found)} files and links under /usr, root/root"

    results.check("dpkg-deb --contents: exactly the expected files, modes and links", contents)

    def lintian():
        result = run("lintian", "--fail-on", "error", "--display-info", deb, check=False)
        output = (result.stdout + result.stderr).strip()
        for line in output.splitlines():
            print(f"    lintian: {line}")
        errors = [line for line in output.splitlines() if line.startswith("E:")]
        if result.returncode != 0 or errors:
            raise Failed(f"lintian exited with {result.returncode}: {errors}")
        tags = sorted({line.split(": ")[2].split()[0] for line in output.splitlines()
                       if re.match(r"^[WIP]: ", line)})
        return f"no errors; other tags: {', '.join(tags) or 'none'}"

    results.check("lintian finds no errors", lintian)

    already = installed_version()
    if already and MARKER.exists():
        def purge_leftover():
            result = purge()
            if result.returncode != 0 or installed_version():
                raise Failed(result.stdout + result.stderr)
            set_marker(False)
            return f"clipsqueeze {already}, installed by an earlier run that did not finish"

        if not results.check("an interrupted run's package is purged first", purge_leftover):
            return results.close()
    elif already:
        print(f"SKIP installing the package on this machine: a clipsqueeze package ({already}) "
              f"that this test did not install is here already, and it is left alone. "
              f"Remove it (apt-get purge clipsqueeze) to run these checks.", flush=True)
        return results.close()

    work = Path(tempfile.mkdtemp(prefix="clipsqueeze-package-"))
    launched = []
    listener = None
    try:
        def apt_install():
            env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
            set_marker(True)
            run(*sudo(), "apt-get", "install", "-y", "-q", "-o", "DPkg::Lock::Timeout=600",
                "--no-install-recommends", deb, env=env)
            if installed_version() != version:
                raise Failed(f"dpkg says {installed_version()!r} after the install")
            for path, (kind, value) in expected.items():
                target = Path("/") / path
                if kind == "link" and os.readlink(target) != value:
                    raise Failed(f"/{path} -> {os.readlink(target)}")
                if kind == "file" and not target.is_file():
                    raise Failed(f"/{path} is missing")
            check_icon_sizes("/usr/share/icons/hicolor")
            # The icon theme's trigger rebuilt its cache with our icon in it.
            cache = Path("/usr/share/icons/hicolor/icon-theme.cache")
            if APP_ID.encode() not in cache.read_bytes():
                raise Failed(f"{cache} does not name {APP_ID}")
            return f"apt-get install ./{deb.name}; hicolor cache names {APP_ID}"

        if not results.check("apt-get installs the package on this machine", apt_install):
            return results.close()

        def menu_entry_and_icon():
            # What a menu does: find the entry among the installed applications, then its icon
            # in the theme (GTK's lookup, through the cache that the install's trigger rebuilt).
            import gi
            gi.require_version("Gtk", "3.0")
            from gi.repository import Gio, Gtk
            entries = {info.get_id(): info for info in Gio.AppInfo.get_all()}
            info = entries.get(f"{APP_ID}.desktop")
            if info is None:
                raise Failed(f"{APP_ID}.desktop is not among the installed applications")
            if (info.get_name(), info.get_categories(), info.should_show()) != \
                    ("ClipSqueeze", "AudioVideo;Video;", True):
                raise Failed(f"entry {info.get_name()!r} {info.get_categories()!r} "
                             f"shown={info.should_show()}")
            icon_name = info.get_icon().get_names()[0]
            theme = Gtk.IconTheme.get_default()
            found = {}
            for size in (16, 48, 256):
                icon = theme.lookup_icon(icon_name, size, Gtk.IconLookupFlags.NO_SVG)
                found[size] = icon.get_filename() if icon else None
                wanted = f"/usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"
                if found[size] != wanted:
                    raise Failed(f"icon {icon_name!r} at {size} px resolves to {found[size]}")
            return f"entry '{info.get_name()}' ({info.get_categories()}), icon {icon_name} -> " \
                   f"{', '.join(found.values())}"

        results.check("the menu finds the entry and the theme its icon", menu_entry_and_icon)

        program = None

        def launch_from_entry():
            nonlocal listener, program
            listener = StartupListener()
            # gtk-launch reads the installed entry, runs its Exec= and starts a startup
            # notification sequence, as a menu does. It wants the file name here: an id ending
            # in ".desktop" is taken for one.
            program = Program(["gtk-launch", f"{APP_ID}.desktop"], work / "home")
            pid = wait_for("the launched clipsqueeze process", installed_process, 30)
            launched.append(pid)
            window = program.find_window(pid=pid)
            program.wait_ready()
            shot = SHOTS / "installed-window.png"
            run("import", "-window", "root", shot)
            return f"window {window} of process {pid}, drawn; screenshot {shot}"

        if results.check(f"gtk-launch {APP_ID}.desktop opens the '{TITLE}' window",
                         launch_from_entry):
            results.check("xprop: the window's WM_CLASS, _NET_WM_PID and _NET_WM_ICON sizes",
                          check_window_facts, program.window, launched[0])

            def startup_ended():
                # The launcher announces an id, and the program ends that same id.
                ended = wait_for("the launcher's startup id to be ended", lambda: set(
                    listener.ids("new")) & set(listener.ids("remove")), 15)
                return f"startup id {ended.pop()} announced and ended"

            results.check("the startup notification the launcher began is ended", startup_ended)
        for pid in launched:
            stop_process(pid)
    finally:
        if listener is not None:
            listener.close()
        purge_output = purge()
        if purge_output.returncode == 0 and not installed_version():
            set_marker(False)
        shutil.rmtree(work, ignore_errors=True)

    def nothing_left():
        if purge_output.returncode != 0:
            raise Failed(purge_output.stdout + purge_output.stderr)
        if installed_version():
            raise Failed("dpkg still lists clipsqueeze as installed")
        if MARKER.exists():
            raise Failed(f"{MARKER} is left")
        left = [f"/{p}" for p in expected if os.path.lexists(Path("/") / p)]
        left += [d for d in ("/usr/lib/clipsqueeze", "/usr/share/doc/clipsqueeze")
                 if os.path.lexists(d)]
        if left:
            raise Failed(f"left behind: {left}")
        cache = Path("/usr/share/icons/hicolor/icon-theme.cache")
        if APP_ID.encode() in cache.read_bytes():
            raise Failed(f"{cache} still names {APP_ID}")
        return "dpkg forgot it; no file, link or folder of it is left; icon cache cleaned"

    results.check("apt-get purge leaves nothing behind", nothing_left)
    return results.close()


if __name__ == "__main__":
    # A stopped run still purges its package: SIGTERM and SIGHUP unwind through `finally`.
    for stop in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(stop, lambda *_: sys.exit(1))
    sys.exit(main())
