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
from dataclasses import dataclass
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


def memory_kb(pid, fields):
    """The sum of these smaps_rollup fields of one process, in kB."""
    found = 0
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            name, _, value = line.partition(":")
            if name in fields:
                found += int(value.split()[0])
    except OSError:
        pass
    return found


def role(pid, main):
    if pid == main:
        return "main"
    try:
        name = Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "other"
    return PROCESS_NAMES.get(name, "other")


def tree_pss_mb(main, fields=("Pss",)):
    """PSS in MB of every process in the tree, summed by role (main, web, network, other).
    Private memory instead with fields=PRIVATE: unlike PSS, it does not depend on what else
    runs on the machine and shares the same libraries."""
    sums = {"main": 0.0, "web": 0.0, "network": 0.0, "other": 0.0}
    for pid in process_tree(main):
        sums[role(pid, main)] += memory_kb(pid, fields) / 1024
    return sums


PRIVATE = ("Private_Clean", "Private_Dirty")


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


@dataclass
class Run:
    paint: float
    mapped: float
    pss: dict
    private: dict

    @property
    def total(self):
        return sum(self.pss.values())


def run_once(command, env, home):
    """One start of `command`: paint and window-map seconds, PSS and private memory by role
    in MB."""
    run_env = {k: v for k, v in os.environ.items() if k not in KNOB_VARIABLES}
    run_env.update(HOME=str(home), XDG_DATA_HOME=str(home / "share"),
                   XDG_CACHE_HOME=str(home / "cache"), XDG_CONFIG_HOME=str(home / "config"))
    run_env.update(env)
    errors = home / "stderr.txt"
    with open(errors, "w") as stderr:
        timer = subprocess.Popen([str(TIMER), PAGE_COLOUR, str(PAINT_TIMEOUT_S), "0.5", "0.5",
                                  "--", *command], env=run_env, stdout=subprocess.PIPE,
                                 stderr=stderr, text=True)
    pid, pids = None, []
    try:
        lines = {}
        while "pid" not in lines:
            line = timer.stdout.readline()
            if not line:
                raise Failed(f"paint_timer gave no answer for {command[0]}")
            name, _, value = line.partition(": ")
            lines[name] = value.strip()
        pid = int(lines["pid"])
        if not lines.get("paint_ms", "").isdigit():
            shot = ROOT / "build" / "startup-failure.png"
            subprocess.run(["import", "-window", "root", str(shot)], check=False)
            alive = [p for p in process_tree(pid) if p != pid]
            raise Failed(f"{command[0]} never showed the page's colour at its window's centre "
                         f"(window after {lines.get('map_ms')} ms; {len(alive)} child "
                         f"processes; the screen in {shot}; its standard error: "
                         f"{errors.read_text()[-2000:]!r})")
        time.sleep(SETTLE_S)
        pids = process_tree(pid)
        return Run(paint=int(lines["paint_ms"]) / 1000, mapped=int(lines["map_ms"]) / 1000,
                   pss=tree_pss_mb(pid), private=tree_pss_mb(pid, PRIVATE))
    finally:
        if pid is not None:
            pids = pids or process_tree(pid)
            os.kill(pid, signal.SIGTERM)
        # The next run must not share pages with this one's leftovers.
        end_processes(pids)
        timer.wait()


def pairs(a, b, count, home):
    """`count` alternating pairs after a warm-up pair: the Runs of a and of b."""
    results = {"a": [], "b": []}
    for index in range(count + 1):
        order = [("a", a), ("b", b)] if index % 2 == 0 else [("b", b), ("a", a)]
        for name, (command, env) in order:
            run = run_once(command, env, home)
            if index > 0:
                results[name].append(run)
            print(f"  {'warm-up' if index == 0 else f'pair {index}'} {name}: window "
                  f"{run.mapped:.2f} s, paint {run.paint:.2f} s, PSS {run.total:.1f} MB "
                  f"({', '.join(f'{k} {v:.1f}' for k, v in run.pss.items() if v)})",
                  file=sys.stderr, flush=True)
    return results["a"], results["b"]


def median_ratio(a, b, value):
    return statistics.median(value(x) / value(y) for x, y in zip(a, b))


def median_difference(a, b, value):
    return statistics.median(value(x) - value(y) for x, y in zip(a, b))


def paint(run):
    return run.paint


def total(run):
    return run.total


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
    print(f"startup_paint_ratio: {median_ratio(ours, reference, paint):.2f}")
    # How far the pairs agree: on a loaded machine one pair can be off by half.
    low, _, high = statistics.quantiles((x.paint / y.paint for x, y in zip(ours, reference)), n=4)
    print(f"startup_paint_ratio_quartiles: {low:.2f} {high:.2f}")
    print(f"startup_pss_ratio: {median_ratio(ours, reference, total):.2f}")
    print(f"startup_paint_s: {median(r.paint for r in ours):.2f}")
    print(f"startup_window_s: {median(r.mapped for r in ours):.2f}")
    # From the window showing to the page showing: loading, styling and drawing the page.
    print(f"startup_page_s: {median(r.paint - r.mapped for r in ours):.2f}")
    print(f"startup_page_s_minibrowser: {median(r.paint - r.mapped for r in reference):.2f}")
    print(f"startup_paint_s_minibrowser: {median(r.paint for r in reference):.2f}")
    print(f"startup_pss_mb: {median(r.total for r in ours):.1f}")
    print(f"startup_pss_mb_minibrowser: {median(r.total for r in reference):.1f}")
    for part in ("main", "web", "network"):
        print(f"startup_pss_mb_{part}: {median(r.pss[part] for r in ours):.1f}")
    print(f"startup_load_average: {load:.2f}")


def compare(count, first, second):
    with tempfile.TemporaryDirectory(prefix="clipsqueeze-startup-") as home:
        a, b = pairs(parse_command(first), parse_command(second), count, Path(home))
    print(f"paint_ratio: {median_ratio(a, b, paint):.3f}")
    print(f"paint_s_difference: {median_difference(a, b, paint):.2f}")
    print(f"window_s_difference: {median_difference(a, b, lambda r: r.mapped):.2f}")
    print(f"pss_ratio: {median_ratio(a, b, total):.3f}")
    print(f"pss_mb_difference: {median_difference(a, b, total):.1f}")
    for part in ("main", "web", "network"):
        print(f"pss_mb_difference_{part}: "
              f"{median_difference(a, b, lambda r: r.pss[part]):.1f}")
    for part in ("main", "web", "network"):
        print(f"private_mb_difference_{part}: "
              f"{median_difference(a, b, lambda r: r.private[part]):.1f}")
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
