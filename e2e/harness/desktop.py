"""A private session bus with stand-ins for the desktop's file manager and notification service
(tests/desktop/desktop_services.py), each call they get recorded: for scenarios that check what
the program asks of the desktop. A program started with `env` talks to this bus only."""

import json
import os
import select
import shutil
import signal
import subprocess
import time

from .media import ROOT
from .poll import PATIENCE, Failed, wait_for

SERVICES = ROOT / "tests" / "desktop" / "desktop_services.py"


def missing():
    """What this machine lacks for the stand-ins, or None."""
    if shutil.which("dbus-daemon") is None:
        return "dbus-daemon is not installed (Debian's dbus-daemon)"
    gi = subprocess.run(["/usr/bin/python3", "-c",
                         "import gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio"],
                        capture_output=True)
    if gi.returncode != 0:
        return "the stand-in services need Debian's python3-gi"
    return None


class DesktopStandIns:
    def __init__(self, folder):
        lack = missing()
        if lack:
            raise Failed(f"no stand-in desktop services: {lack}")
        folder.mkdir(parents=True, exist_ok=True)
        self.record = folder / "desktop-calls.jsonl"
        self.record.unlink(missing_ok=True)
        self.services = None
        with open(folder / "dbus-daemon.txt", "w") as talk:
            self.daemon = subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                stdout=subprocess.PIPE, stderr=talk, text=True)
        try:
            address = self._first_line(self.daemon.stdout, 20 * PATIENCE)
            if not address:
                raise Failed("the private session bus did not say its address")
            self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
            # A program on this bus would start an accessibility bus of its own, on the socket
            # the display's usual one uses, and take that socket with it when this bus ends:
            # it is given this session's instead.
            try:
                from .atspi import bus_environment
                self.env = bus_environment(self.env)
            except Exception:  # noqa: BLE001 - no accessibility bus here at all: nothing to keep
                pass
            with open(folder / "desktop-services.txt", "w") as talk:
                self.services = subprocess.Popen(
                    ["/usr/bin/python3", str(SERVICES), str(self.record)], env=self.env,
                    stdout=talk, stderr=subprocess.STDOUT)
            wait_for("the stand-in services to own their names on the private bus",
                     lambda: any(c.get("ready") for c in self.calls()) or self._ended(), 20)
            if self._ended():
                raise Failed(f"the stand-in services ended; see {folder / 'desktop-services.txt'}")
        except BaseException:
            self.stop()
            raise

    @staticmethod
    def _first_line(pipe, seconds):
        """The pipe's first line, waiting at most `seconds` for it."""
        deadline = time.monotonic() + seconds
        line = ""
        while not line.endswith("\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([pipe], [], [], 0.1)
            if ready:
                chunk = os.read(pipe.fileno(), 4096).decode()
                if not chunk:
                    break
                line += chunk
        return line.strip()

    def _ended(self):
        return self.services is not None and self.services.poll() is not None

    def calls(self, method=None):
        """The calls recorded so far, in order; only those of `method` when given."""
        try:
            lines = self.record.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []
        entries = [json.loads(line) for line in lines if line.endswith("}")]
        return [e for e in entries if method is None or e.get("method") == method]

    def click_notification(self):
        """The user clicks the last notification (the stand-in emits ActionInvoked "default")."""
        self.services.send_signal(signal.SIGUSR1)

    def stop(self):
        for process in (self.services, self.daemon):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
