#!/usr/bin/python3
"""Start-up cost of the program against WebKitGTK's own MiniBrowser showing the same built page.

Each run starts one program under paint_timer, which reports the time from exec until the page's
background colour shows at the window's centre; 3 s later the proportional set size (PSS) of the
program's whole process tree is read from /proc/PID/smaps_rollup. Runs come in pairs whose order
alternates, after one discarded warm-up pair, so that a shared machine's drifting load hits both
sides of a ratio alike; each ratio printed is the median of the pairs' ratios.

    startup.py bench PROGRAM PAGE_DIR [PAIRS]
        the figures for `make bench`, as "name: value" lines
    startup.py compare PAIRS "ENV=V... PROGRAM ARGS" "ENV=V... PROGRAM ARGS"
        one knob's effect: the first command against the second (both showing the program's
        own page unless given a URL)
"""

import http.server
import os
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TIMER = Path(os.environ.get("PAINT_TIMER", ROOT / "build" / "bench" / "bench" / "paint_timer"))
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser"
# The page's ground (--page-background), as the screen shows it.
PAGE_COLOUR = "f9fafb"
PAINT_TIMEOUT_S = 60
SETTLE_S = 3.0
# Settings the program makes for itself: neither side may inherit them from the caller.
KNOB_VARIABLES = ("WEBKIT_DISABLE_COMPOSITING_MODE", "JSC_useJIT")
PROCESS_NAMES = {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}


class Failed(Exception):
    pass


def children_by_parent():
    tree = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The name may hold spaces and parentheses: the fields after the last ')' are fixed.
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        tree.setdefault(parent, []).append(int(entry.name))
    return tree


def process_tree(pid):
    tree = children_by_parent()
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(tree.get(current, []))
    return found


def pss_kb(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def role(pid, main):
    if pid == main:
        return "main"
    try:
        name = Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "other"
    return PROCESS_NAMES.get(name, "other")


def tree_pss_mb(main):
    """PSS in MB of every process in the tree, summed by role (main, web, network, other)."""
    sums = {"main": 0.0, "web": 0.0, "network": 0.0, "other": 0.0}
    for pid in process_tree(main):
        sums[role(pid, main)] += pss_kb(pid) / 1024
    return sums


def wait_gone(pids, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not any(Path(f"/proc/{pid}").exists() for pid in pids):
            return True
        time.sleep(0.05)
    return False


def end_processes(pids):
    """Waits a little for `pids` to end by themselves, then kills what is left."""
    if wait_gone(pids, 10):
        return
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    wait_gone(pids, 5)


def run_once(command, env, home):
    """One start of `command`: (paint seconds, PSS by role in MB)."""
    run_env = {k: v for k, v in os.environ.items() if k not in KNOB_VARIABLES}
    run_env.update(HOME=str(home), XDG_DATA_HOME=str(home / "share"),
                   XDG_CACHE_HOME=str(home / "cache"), XDG_CONFIG_HOME=str(home / "config"))
    run_env.update(env)
    timer = subprocess.Popen([str(TIMER), PAGE_COLOUR, str(PAINT_TIMEOUT_S), "0.5", "0.5", "--",
                              *command], env=run_env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    pid, pids = None, []
    try:
        lines = {}
        while "pid" not in lines:
            line = timer.stdout.readline()
            if not line:
                raise Failed(f"paint_timer gave no answer for {command[0]}")
            name, _, value = line.partition(": ")
            lines[name] = value.strip()
        paint = lines.get("paint_ms", "")
        pid = int(lines["pid"])
        if not paint.isdigit():
            raise Failed(f"{command[0]} never showed the page's colour at its window's centre")
        time.sleep(SETTLE_S)
        pids = process_tree(pid)
        return int(paint) / 1000, tree_pss_mb(pid)
    finally:
        if pid is not None:
            pids = pids or process_tree(pid)
            os.kill(pid, signal.SIGTERM)
        # The next run must not share pages with this one's leftovers.
        end_processes(pids)
        timer.wait()


def pairs(a, b, count, home):
    """`count` alternating pairs after a warm-up pair: lists of (paint, pss) for a and b."""
    results = {"a": [], "b": []}
    for index in range(count + 1):
        order = [("a", a), ("b", b)] if index % 2 == 0 else [("b", b), ("a", a)]
        for name, (command, env) in order:
            paint, pss = run_once(command, env, home)
            if index > 0:
                results[name].append((paint, pss))
            print(f"  {'warm-up' if index == 0 else f'pair {index}'} {name}: paint "
                  f"{paint:.2f} s, PSS {sum(pss.values()):.1f} MB "
                  f"({', '.join(f'{k} {v:.1f}' for k, v in pss.items() if v)})",
                  file=sys.stderr, flush=True)
    return results["a"], results["b"]


def median_ratio(a, b, value):
    return statistics.median(value(x) / value(y) for x, y in zip(a, b))


def total(run):
    return sum(run[1].values())


class PageServer:
    """The built page on a loopback port, for MiniBrowser."""

    def __init__(self, directory):
        handler = lambda *args: http.server.SimpleHTTPRequestHandler(  # noqa: E731
            *args, directory=str(directory))
        http.server.SimpleHTTPRequestHandler.log_message = lambda *args: None
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


def parse_command(text):
    words = shlex.split(text)
    env = {}
    while words and "=" in words[0] and not words[0].startswith("/"):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    return words, env


def load_average():
    return float(Path("/proc/loadavg").read_text().split()[0])


def bench(program, page_dir, count):
    if not Path(MINIBROWSER).exists():
        raise Failed(f"{MINIBROWSER} is missing (package libwebkit2gtk-4.0-37)")
    server = PageServer(page_dir)
    load_before = load_average()
    try:
        with tempfile.TemporaryDirectory(prefix="clipsqueeze-startup-") as home:
            ours, reference = pairs(([str(program)], {}), ([MINIBROWSER, server.url], {}),
                                    count, Path(home))
    finally:
        server.close()
    load = (load_before + load_average()) / 2
    median = statistics.median
    print(f"startup_paint_ratio: {median_ratio(ours, reference, lambda r: r[0]):.2f}")
    print(f"startup_pss_ratio: {median_ratio(ours, reference, total):.2f}")
    print(f"startup_paint_s: {median(r[0] for r in ours):.2f}")
    print(f"startup_paint_s_minibrowser: {median(r[0] for r in reference):.2f}")
    print(f"startup_pss_mb: {median(total(r) for r in ours):.1f}")
    print(f"startup_pss_mb_minibrowser: {median(total(r) for r in reference):.1f}")
    for part in ("main", "web", "network"):
        print(f"startup_pss_mb_{part}: {median(r[1][part] for r in ours):.1f}")
    print(f"startup_load_average: {load:.2f}")


def compare(count, first, second):
    with tempfile.TemporaryDirectory(prefix="clipsqueeze-startup-") as home:
        a, b = pairs(parse_command(first), parse_command(second), count, Path(home))
    median = statistics.median
    print(f"paint_ratio: {median_ratio(a, b, lambda r: r[0]):.3f}")
    print(f"pss_ratio: {median_ratio(a, b, total):.3f}")
    print(f"pss_mb_difference: {median(total(x) - total(y) for x, y in zip(a, b)):.1f}")
    for part in ("main", "web", "network"):
        print(f"pss_mb_difference_{part}: "
              f"{median(x[1][part] - y[1][part] for x, y in zip(a, b)):.1f}")
    print(f"load_average: {load_average():.2f}")


def main(argv):
    try:
        if len(argv) >= 3 and argv[0] == "bench":
            bench(Path(argv[1]), Path(argv[2]), int(argv[3]) if len(argv) > 3 else 5)
        elif len(argv) == 4 and argv[0] == "compare":
            compare(int(argv[1]), argv[2], argv[3])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except Failed as error:
        print(f"startup bench: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
