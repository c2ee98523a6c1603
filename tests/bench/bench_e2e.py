#!/usr/bin/env python3
"""Runs Horix and the floor program (tests/bench/floor) under Wine in the
same Wine prefix and X display, in interleaved rounds (Horix, floor, Horix,
floor, ...), each round a new start of each, and reports what each costs as
Markdown tables, headed by what was measured (commit, exes and their
sha256), where (the machine, its cores, its load over the run) and how (the
command): the process CPU of every round's idle stretch with each round's
ratio and their median; the time from each whole second of the clock to the
Seconds window's new pixels reaching X, pooled over the starts (p50, p95,
max), with the distributions plotted; private memory at its peak and
steady; time from start to the first and to all four numbers on screen;
renders against changes of each number; the Wine server's CPU with the
prefix's idle background measured on its own; and the live GDI objects,
USER objects, handles and threads as probe.exe counts them. Figures only:
nothing here passes or fails.

Called by scripts/bench-e2e.sh, which prepares the display, the Wine prefix
and the program folders. Progress goes to stderr, the report to stdout and,
with --report, to a folder with the latencies (CSV) and their plot (PNG).
"""

import argparse
import csv
import datetime
import hashlib
import math
import os
import re
import shlex
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

# The end-to-end harness (tests/e2e/harness) comes from PYTHONPATH, which
# scripts/bench-e2e.sh sets; this folder is on the path as the script's own.
import number_changes
from harness import process_cost, x_display
from harness.probe_client import Probe, ProbeError

# Drawings into one window closer together than this belong to one render;
# a window ticks every 100 ms, so two renders are never this close.
RENDER_GAP_MS = 50
START_TIMEOUT_S = 60
SETTLE_S = 2.0
SAMPLE_EVERY_S = 0.2
# Private memory is read this often from the moment the process exists, so
# that a peak of a few tens of milliseconds during start-up is seen.
FAST_SAMPLE_S = 0.004
FAST_SAMPLING_FOR_S = 3.0
# The floor and Horix each draw their number once per change; the goal
# figures of the comparison.
GOAL_CPU_RATIO = 1.05
GOAL_MEMORY_MIB = 2.0
GOAL_START_MS = 50
# The Wine server's background is measured for at most this long.
BACKGROUND_S = 30.0


def progress(text):
    print(text, file=sys.stderr, flush=True)


class MemorySampler(threading.Thread):
    """Reads the private memory of one process every FAST_SAMPLE_S for the
    first FAST_SAMPLING_FOR_S of its life, then every SAMPLE_EVERY_S."""

    def __init__(self, pid, started):
        super().__init__(daemon=True)
        self.pid = pid
        self.started = started
        self.samples = []  # (seconds since start, KiB)
        self._halt = threading.Event()

    def run(self):
        while not self._halt.is_set():
            try:
                kib = process_cost.private_kib(self.pid)
            except OSError:
                return
            elapsed = time.monotonic() - self.started
            self.samples.append((elapsed, kib))
            self._halt.wait(FAST_SAMPLE_S if elapsed < FAST_SAMPLING_FOR_S else SAMPLE_EVERY_S)

    def stop(self):
        self._halt.set()
        self.join(timeout=5)

    def peak(self):
        return max((k for _, k in self.samples), default=None)

    def median_between(self, start, end):
        values = [k for t, k in self.samples if start <= t <= end]
        return statistics.median(values) if values else None


class Run:
    """One program started under Wine and what was measured of it."""

    def __init__(self, name, exe, launcher, args=()):
        self.name = name
        self.exe = exe
        self.args = list(args)
        self.launcher = launcher
        self.process = None
        self.pid = None
        self.started = None
        self.first_digits_s = None
        self.all_digits_s = None
        self.windows = []
        self.memory = None
        self.steady_kib = None
        self.cpu_s = None  # utime + stime
        self.run_s = None  # the scheduler's exact count
        self.server_cpu_s = None
        self.renders = {}  # unit -> renders over the idle stretch
        self.changes = None  # unit -> changes of the number over the stretch
        self.resources = None  # what the probe counted at the end
        self.latencies = []  # per whole second of the stretch: to the Seconds window's drawing

    def start(self):
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            self.launcher + [self.exe] + self.args, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_for_digits(self, screen):
        """Polls until all four windows show red digits; records when the
        first and the fourth did. False if that never happened."""
        while time.monotonic() - self.started < START_TIMEOUT_S:
            if self.pid is None:
                self.pid = process_cost.find_process(self.exe)
                if self.pid is not None:
                    self.memory = MemorySampler(self.pid, self.started)
                    self.memory.start()
            else:
                windows = screen.windows_of(self.pid)
                showing = [w for w in windows
                           if x_display.count_red(screen.grab(w.x, w.y, w.width, w.height))]
                elapsed = time.monotonic() - self.started
                if showing and self.first_digits_s is None:
                    self.first_digits_s = elapsed
                if len(showing) >= 4:
                    self.all_digits_s = elapsed
                    self.windows = showing
                    return True
            if self.process.poll() is not None and self.pid is None:
                break
            time.sleep(0.005)
        return False

    def stop(self):
        if self.memory is not None:
            self.memory.stop()
        if self.pid is not None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process is not None:
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def wineserver_pid(prefix):
    """The wineserver of this Wine prefix: it works in a folder named after
    the prefix's device and inode."""
    try:
        info = os.stat(prefix)
    except OSError:
        return None
    wanted = f"server-{info.st_dev:x}-{info.st_ino:x}"
    for pid in process_cost.find_by_name("wineserver64") + process_cost.find_by_name("wineserver"):
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/cwd")) == wanted:
                return pid
        except OSError:
            pass
    return None


def count_renders(timestamps):
    """Bursts of drawing separated by more than RENDER_GAP_MS."""
    renders = 0
    last = None
    for stamp in sorted(timestamps):
        if last is None or stamp - last > RENDER_GAP_MS:
            renders += 1
        last = stamp
    return renders


def server_cpu(prefix):
    server = wineserver_pid(prefix)
    return process_cost.cpu_seconds(server) if server else None


def measure_background(prefix, seconds):
    """The Wine server's CPU over `seconds` with no program running."""
    before = server_cpu(prefix)
    time.sleep(seconds)
    after = server_cpu(prefix)
    return None if before is None or after is None else after - before


def wall_minus_monotonic():
    """time.time() - time.monotonic(), from the closest of a few paired
    reads."""
    pairs = []
    for _ in range(5):
        a = time.monotonic()
        wall = time.time()
        b = time.monotonic()
        pairs.append((b - a, wall - (a + b) / 2))
    return min(pairs)[1]


def latencies(arrivals, start, end):
    """For each whole second of the wall clock from `start` to `end` (wall
    times), the seconds from it to the first drawing that arrived at or
    after it; `arrivals` are the wall times the drawings arrived."""
    arrivals = sorted(arrivals)
    found = []
    i = 0
    for second in range(int(start) + 1, int(end)):
        while i < len(arrivals) and arrivals[i] < second:
            i += 1
        if i == len(arrivals):
            break
        found.append(arrivals[i] - second)
    return found


def percentile(values, share):
    """The nearest-rank percentile: the smallest value with at least
    `share` of the values at or below it."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(len(ordered) * share) - 1)] if ordered else None


def measure_idle(screen, run, seconds, prefix, target):
    """Watches the running program for `seconds`, untouched. Every drawing
    into a window is taken as its X report arrives (wait_drawings), so the
    Seconds window's drawings also give how late its number changes after
    each whole second of the clock."""
    for window in run.windows:
        screen.watch_drawing(window.xid)
    # Both programs' numbers change on the clock's whole seconds and are
    # drawn within one 100 ms tick after: a stretch from half a second to
    # half a second holds each change together with its render.
    time.sleep((0.5 - time.time() % 1.0) % 1.0)
    screen.drawings()  # creating a watch reports the window's whole area once
    cpu_before = process_cost.cpu_seconds(run.pid)
    run_before = process_cost.run_seconds(run.pid)
    server_before = server_cpu(prefix)
    wall_start = time.time()
    idle_start = time.monotonic() - run.started
    end = time.monotonic() + seconds
    drawn = {}
    arrived = {}
    while time.monotonic() < end:
        for xid, stamp, at in screen.wait_drawings(end - time.monotonic()):
            drawn.setdefault(xid, []).append(stamp)
            arrived.setdefault(xid, []).append(at)
    for xid, stamp in screen.drawings():
        drawn.setdefault(xid, []).append(stamp)
    wall_end = time.time()
    offset = wall_minus_monotonic()
    run.cpu_s = process_cost.cpu_seconds(run.pid) - cpu_before
    run.run_s = process_cost.run_seconds(run.pid) - run_before
    server_after = server_cpu(prefix)
    if server_before is not None and server_after is not None:
        run.server_cpu_s = server_after - server_before
    run.steady_kib = run.memory.median_between(idle_start, time.monotonic() - run.started)
    screen.forget_drawing()
    # Left to right the windows are Days, Hours, Minutes, Seconds.
    for unit, window in zip(number_changes.UNITS, run.windows):
        run.renders[unit] = count_renders(drawn.get(window.xid, []))
    seconds_window = run.windows[number_changes.UNITS.index("Seconds")]
    run.latencies = latencies([at + offset for at in arrived.get(seconds_window.xid, [])],
                              wall_start, wall_end)
    if target is not None:
        run.changes = number_changes.count_changes(target, wall_start, wall_end)


def count_resources(probe, run):
    """GDI objects, USER objects, handles, windows and threads of the run's
    Windows process, as probe.exe sees them from outside."""
    name = Path(run.exe).name.lower()
    try:
        found = [p for p in probe.processes() if p["exe"].lower() == name]
        if not found:
            return None
        info = found[-1]
        counts = probe.resources(info["pid"])
        counts["threads"] = info.get("threads")
        return counts
    except ProbeError:
        return None


def fresh_folder(exe):
    """Takes away the files an earlier run left beside `exe`, so that the
    next start is a first run again."""
    folder = Path(exe).parent
    for leftover in folder.glob("*.dat"):
        leftover.unlink()


def measure(run, screen, probe, seconds, prefix, target_of):
    """One round's run of one program: a start to four numbers on screen
    (timed), its idle stretch, the probe's counts at its end."""
    progress(f"starting {run.name} ...")
    run.start()
    try:
        if not run.wait_for_digits(screen):
            progress(f"{run.name} did not show four numbers within {START_TIMEOUT_S} s")
            return False
        time.sleep(SETTLE_S)
        progress(f"measuring {seconds:g} s of {run.name} idle ...")
        measure_idle(screen, run, seconds, prefix, target_of())
        if probe is not None:
            run.resources = count_resources(probe, run)
        return True
    finally:
        run.stop()
        time.sleep(1.0)


class LoadWatch(threading.Thread):
    """The machine's load average (/proc/loadavg: 1, 5 and 15 minutes) at
    the start, every few seconds, and at the end of the benchmark."""

    def __init__(self, every_s=5.0):
        super().__init__(daemon=True)
        self.every_s = every_s
        self.samples = []  # (wall time, 1-minute load)
        self.first = self.read()
        self.last = None
        self._halt = threading.Event()

    @staticmethod
    def read():
        return tuple(float(v) for v in Path("/proc/loadavg").read_text().split()[:3])

    def run(self):
        while not self._halt.wait(self.every_s):
            self.samples.append((time.time(), self.read()[0]))

    def stop(self):
        self._halt.set()
        self.join(timeout=5)
        self.last = self.read()

    def span(self):
        values = [self.first[0]] + [v for _, v in self.samples] + [self.last[0]]
        return min(values), statistics.median(values), max(values)


# --- output -----------------------------------------------------------------

def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def cpu_model():
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "unknown CPU"


def header_lines(args, load, began, ended):
    """What was measured, where and how: the lines every report begins with."""
    memory_gib = int(re.search(r"\d+", Path("/proc/meminfo").read_text()).group(0)) / 1024 / 1024
    cores = sorted(os.sched_getaffinity(0))
    low, middle, high = load.span()
    return [
        f"- Command: `{args.command}`",
        f"- Commit: {args.commit}",
        f"- Horix exe: {args.horix_source}, sha256 {sha256_of(args.horix)}",
        f"- Floor exe: {args.floor_source}, sha256 {sha256_of(args.floor)}",
        f"- Machine: {cpu_model()}, {os.cpu_count()} CPUs, {memory_gib:.0f} GiB RAM, "
        f"Linux {os.uname().release}; the benchmark and the programs ran on "
        f"{len(cores)} of them (cores {','.join(map(str, cores))})",
        f"- Wine: {args.wine_version}; {args.width}-bit exes; Xvfb 1280x1024",
        f"- Run: {began:%Y-%m-%d %H:%M} to {ended:%H:%M} UTC, {args.rounds} rounds "
        f"(Horix, floor, Horix, floor, ...), each program {args.seconds:g} s idle a round",
        f"- Load average over the run (1 minute, whole machine, sampled every "
        f"{load.every_s:g} s): {low:.2f} to {high:.2f}, median {middle:.2f}; "
        f"at the start {' '.join(f'{v:.2f}' for v in load.first)}, "
        f"at the end {' '.join(f'{v:.2f}' for v in load.last)} (1, 5, 15 minutes)",
    ]


def fmt_seconds(value):
    return "n/a" if value is None else f"{value:.2f} s"


def fmt_cpu(value):
    return "n/a" if value is None else f"{value:.3f} s"


def fmt_ms(value):
    return "n/a" if value is None else f"{value * 1000:.0f} ms"


def fmt_mib(kib):
    return "n/a" if not kib else f"{kib / 1024:.1f} MiB"


def ratio_of(horix, floor):
    if horix is None or floor is None or floor <= 0:
        return None
    return horix / floor


def fmt_ratio(value):
    return "—" if value is None else f"{value:.2f}"


def difference(horix, floor, fmt):
    if horix is None or floor is None:
        return "—"
    return "+" + fmt(horix - floor) if horix >= floor else "−" + fmt(floor - horix)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def per_minute(cpu_s, seconds):
    return None if cpu_s is None else cpu_s / seconds * 60


def pooled(runs):
    return [value for run in runs for value in run.latencies]


def report_lines(horix_runs, floor_runs, background_s, args):
    """The tables. Emulated, the programs' CPU and start times are the
    emulator's: shown, but not held against goals set for native runs."""
    out = []
    emulated = args.emulated
    seconds = args.seconds
    if emulated:
        out += ["", "Both programs ran under qemu-i386 user-mode emulation: their CPU "
                "and start times are emulated figures, comparable with each other "
                "but not with a native run; the goals on them do not apply."]

    out += ["", "| Round | Horix process CPU | Floor process CPU | Horix / floor "
            "| utime + stime, Horix / floor | Horix p50 / max to new pixels "
            "| Floor p50 / max to new pixels |",
            "|---|---|---|---|---|---|---|"]
    ratios = []
    for i, (h, f) in enumerate(zip(horix_runs, floor_runs), 1):
        r = ratio_of(h.run_s, f.run_s)
        ratios.append(r)
        out.append(f"| {i} | {fmt_cpu(h.run_s)} | {fmt_cpu(f.run_s)} | {fmt_ratio(r)} "
                   f"| {fmt_seconds(h.cpu_s)} / {fmt_seconds(f.cpu_s)} "
                   f"| {fmt_ms(percentile(h.latencies, 0.5))} / {fmt_ms(percentile(h.latencies, 1.0))} "
                   f"| {fmt_ms(percentile(f.latencies, 0.5))} / {fmt_ms(percentile(f.latencies, 1.0))} |")
    median_ratio = median(ratios)
    goal = "n/a (emulated)" if emulated else f"≤ {GOAL_CPU_RATIO:.2f}"
    out.append(f"| median | {fmt_cpu(median(h.run_s for h in horix_runs))} "
               f"| {fmt_cpu(median(f.run_s for f in floor_runs))} "
               f"| **{fmt_ratio(median_ratio)}** (goal {goal}) | | | |")

    pool_h, pool_f = pooled(horix_runs), pooled(floor_runs)
    out += ["", f"| From a whole second of the clock to the Seconds window's new pixels at X, "
            f"pooled over {len(horix_runs)} starts ({len(pool_h)} and {len(pool_f)} seconds) "
            f"| Horix | Floor |", "|---|---|---|"]
    for label, share in (("p50", 0.5), ("p95", 0.95), ("max", 1.0)):
        out.append(f"| {label} | {fmt_ms(percentile(pool_h, share))} "
                   f"| {fmt_ms(percentile(pool_f, share))} |")

    out += ["", "| Measure | Horix | Floor | Horix / floor | Goal |", "|---|---|---|---|---|"]

    def row(label, h, f, compare, goal=""):
        out.append(f"| {label} | {h} | {f} | {compare} | {goal} |")

    def peak(runs):
        return max((r.memory.peak() or 0 for r in runs if r.memory), default=None)

    count = len(horix_runs)
    row(f"Process CPU per idle minute (median of {count} rounds)",
        fmt_cpu(per_minute(median(h.run_s for h in horix_runs), seconds)),
        fmt_cpu(per_minute(median(f.run_s for f in floor_runs), seconds)),
        fmt_ratio(median_ratio), goal)
    peak_h, peak_f = peak(horix_runs), peak(floor_runs)
    steady_h = median(h.steady_kib for h in horix_runs)
    steady_f = median(f.steady_kib for f in floor_runs)
    for label, h, f in ((f"Private memory, peak from start (highest of {count} starts)",
                         peak_h, peak_f),
                        (f"Private memory, steady (median over the idle stretch, median of {count})",
                         steady_h, steady_f)):
        row(label, fmt_mib(h), fmt_mib(f), difference(h, f, lambda k: f"{k / 1024:.1f} MiB"),
            f"≤ floor + {GOAL_MEMORY_MIB:g} MiB")
    first_h = median(r.first_digits_s for r in horix_runs)
    first_f = median(r.first_digits_s for r in floor_runs)
    all_h = median(r.all_digits_s for r in horix_runs)
    all_f = median(r.all_digits_s for r in floor_runs)
    row(f"Start to first number on screen (median of {count} starts)", fmt_ms(first_h),
        fmt_ms(first_f), difference(first_h, first_f, fmt_ms))
    row(f"Start to all four numbers on screen (median of {count} starts)", fmt_ms(all_h),
        fmt_ms(all_f), difference(all_h, all_f, fmt_ms),
        "n/a (emulated)" if emulated else f"≤ floor + {GOAL_START_MS} ms")
    for unit in number_changes.UNITS:
        def cell(runs):
            renders = sum(r.renders.get(unit, 0) for r in runs)
            changes = None if any(r.changes is None for r in runs) else sum(
                r.changes[unit] for r in runs)
            return renders, changes
        rh, ch = cell(horix_runs)
        rf, cf = cell(floor_runs)
        row(f"Renders / changes of the number, {unit} window (all rounds)",
            f"{rh} / {'?' if ch is None else ch}", f"{rf} / {'?' if cf is None else cf}",
            "equal" if rh == ch and rf == cf else "differ", "renders = changes")
    server_h = median(h.server_cpu_s for h in horix_runs)
    server_f = median(f.server_cpu_s for f in floor_runs)
    own_h = None if server_h is None or background_s is None else server_h - background_s
    own_f = None if server_f is None or background_s is None else server_f - background_s
    row(f"Wine server CPU over {seconds:g} s, whole (median of {count})", fmt_seconds(server_h),
        fmt_seconds(server_f), fmt_ratio(ratio_of(server_h, server_f)))
    row(f"Wine server CPU over {seconds:g} s with no program running (background)",
        fmt_seconds(background_s), fmt_seconds(background_s), "")
    row("Wine server CPU on the program's behalf (whole − background)",
        fmt_seconds(own_h), fmt_seconds(own_f), fmt_ratio(ratio_of(own_h, own_f)))

    out += ["", "| Seen by probe.exe at the end of the last round | Horix | Floor |",
            "|---|---|---|"]
    for key, label in (("gdi", "GDI objects"), ("user", "USER objects"),
                       ("windows", "Windows (top-level and child)"),
                       ("handles", "Kernel handles"), ("threads", "Threads"),
                       ("private_bytes", "Private bytes (Windows' own count)")):
        def cell(run):
            if run.resources is None or run.resources.get(key) is None:
                return "n/a"
            value = run.resources[key]
            return fmt_mib(value / 1024) if key == "private_bytes" else str(value)
        out.append(f"| {label} | {cell(horix_runs[-1])} | {cell(floor_runs[-1])} |")
    out += ["", HOW_MEASURED]
    return out


HOW_MEASURED = (
    "The rounds interleave the programs (Horix, floor, Horix, floor, ...), each a new "
    "start in the same Wine prefix and X display, Horix on a first run in a fresh "
    "folder, so that neither an order nor one start decides a figure; each program was "
    "started once beforehand (Horix in another folder) so that neither pays for a cold "
    "disk cache. Process CPU: the time the threads of the Linux process that hosts "
    "the exe under Wine ran over each idle stretch, as the scheduler counts it "
    "(/proc/PID/task/*/schedstat, nanoseconds; utime + stime, the same time sampled "
    "at the kernel's 100 Hz ticks, beside it); the ratio is taken per round and its "
    "median reported. From a whole second to new pixels: for each "
    "whole second of the wall clock in a stretch, the time until the first drawing "
    "into the Seconds window whose X DAMAGE report arrived at or after it (the "
    "benchmark waits on its X connection and takes the moment each report arrives, "
    "put on the wall clock by one paired read), so a figure holds the program's "
    "timer, its reading of the clock, its render, Wine's way to X and the report's way "
    "back to the benchmark. Each start ticks at a phase of its own, so the seconds of "
    "all starts are pooled: the phase of a start is a sample too. Private memory: "
    "Private_Clean + Private_Dirty + Swap of /proc/PID/smaps_rollup, read every "
    f"{FAST_SAMPLE_S * 1000:g} ms for the first {FAST_SAMPLING_FOR_S:g} s of the "
    f"process and every {SAMPLE_EVERY_S:g} s after. Start times: from launching `wine` "
    "to red pixels in the program's windows, polling the screen every 5 ms. Renders: "
    "bursts of drawing into each window's X window (X DAMAGE; nothing in the programs "
    "is instrumented) against how often the number changed, reckoned from the target "
    "and the clock. Wine server CPU: the prefix's wineserver over each stretch; its "
    "background was measured first with nothing running, and scaled to the stretch. "
    "probe.exe counts: GetGuiResources where Wine answers it, else Wine's GDI handle "
    "table; kernel handles from the system handle list; threads from the process "
    "snapshot. The floor (tests/bench/floor): the same manifest, InitCommonControlsEx, "
    "four UI threads each running a modal dialog made from a template like the "
    "display window's, a plain 100 ms timer that reads the clock, one render per "
    "change of its number, the first number drawn before the window is shown.")


def write_latencies(path, horix_runs, floor_runs):
    with open(path, "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["program", "round", "second", "ms"])
        for name, runs in (("Horix", horix_runs), ("Floor", floor_runs)):
            for i, run in enumerate(runs, 1):
                for k, value in enumerate(run.latencies):
                    writer.writerow([name, i, k, f"{value * 1000:.2f}"])


def plot_latencies(path, horix_runs, floor_runs, title):
    """Both pooled distributions as cumulative shares (every start's own
    thin, the pool thick), and as histograms. Debian's python3-matplotlib."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (cdf, hist) = plt.subplots(2, 1, figsize=(8, 7), dpi=100)
    for name, runs, colour in (("Horix", horix_runs, "tab:red"),
                               ("Floor", floor_runs, "tab:blue")):
        for run in runs:
            values = sorted(v * 1000 for v in run.latencies)
            if values:
                cdf.plot(values, [(k + 1) / len(values) for k in range(len(values))],
                         color=colour, linewidth=0.6, alpha=0.5)
        pool = sorted(v * 1000 for v in pooled(runs))
        if pool:
            cdf.plot(pool, [(k + 1) / len(pool) for k in range(len(pool))], color=colour,
                     linewidth=2, label=f"{name}, {len(runs)} starts pooled "
                     f"(p95 {percentile(pool, 0.95):.0f} ms)")
            hist.hist(pool, bins=[x * 2 for x in range(0, 76)], color=colour, alpha=0.5,
                      label=name)
    cdf.set_title(title)
    cdf.set_xlabel("ms from a whole second to the Seconds window's new pixels at X "
                   "(thin: each start)")
    cdf.set_ylabel("share of seconds")
    cdf.legend(loc="lower right")
    hist.set_xlabel("ms (2 ms bins; later than 150 ms not shown)")
    hist.set_ylabel("seconds")
    hist.legend()
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--horix", required=True, help="Horix.exe in a fresh folder")
    parser.add_argument("--horix-warm-up", help="another copy of Horix.exe, run once beforehand")
    parser.add_argument("--floor", required=True, help="floor.exe")
    parser.add_argument("--probe", help="probe.exe (absent: no probe counts)")
    parser.add_argument("--launcher", required=True,
                        help="the command, with its arguments, that runs a Windows exe under Wine")
    parser.add_argument("--emulated", action="store_true",
                        help="the exes run under user-mode emulation")
    parser.add_argument("--prefix", required=True, help="the Wine prefix in use")
    parser.add_argument("--wine-version", default="Wine")
    parser.add_argument("--width", default="64")
    parser.add_argument("--command", default="bench_e2e.py", help="the command as typed")
    parser.add_argument("--commit", default="unknown", help="the commit measured")
    parser.add_argument("--horix-source", default="Horix.exe", help="where the Horix exe came from")
    parser.add_argument("--floor-source", default="floor.exe", help="where the floor exe came from")
    parser.add_argument("--report", help="a folder for bench.md, latencies.csv and latency.png")
    args = parser.parse_args()
    args.launcher = shlex.split(args.launcher)
    if args.rounds < 1:
        parser.error("--rounds must be 1 or more")

    load = LoadWatch()
    load.start()
    began = datetime.datetime.now(datetime.timezone.utc)
    screen = x_display.Screen(os.environ["DISPLAY"])
    if not screen.has_damage:
        progress("the X server has no DAMAGE extension: renders are not counted")
    probe = None
    horix_runs, floor_runs = [], []
    try:
        if args.probe:
            probe = Probe(args.probe, launcher=args.launcher)
            probe.processes()  # waits for the probe to be up

        for exe in filter(None, (args.horix_warm_up, args.floor)):
            progress(f"warming up: starting {Path(exe).name} once ...")
            warm = Run("warm-up", exe, args.launcher)
            warm.start()
            warm.wait_for_digits(screen)
            warm.stop()
            time.sleep(2.0)

        background_for = min(args.seconds, BACKGROUND_S)
        progress(f"measuring the Wine server's background over {background_for:g} s ...")
        background = measure_background(args.prefix, background_for)
        if background is not None:
            background *= args.seconds / background_for

        for i in range(1, args.rounds + 1):
            progress(f"round {i} of {args.rounds}")
            fresh_folder(args.horix)
            # Horix writes its first-run target into T.dat as it starts.
            horix = Run("Horix", args.horix, args.launcher)
            if not measure(horix, screen, probe, args.seconds, args.prefix,
                           lambda: number_changes.read_target(Path(args.horix).parent / "T.dat")):
                return 1
            floor_target = int(time.time()) + 3 * 86400
            floor = Run("Floor", args.floor, args.launcher, [str(floor_target)])
            if not measure(floor, screen, probe, args.seconds, args.prefix,
                           lambda: floor_target):
                return 1
            horix_runs.append(horix)
            floor_runs.append(floor)
    finally:
        if probe is not None:
            probe.close()
        screen.close()
        load.stop()
    ended = datetime.datetime.now(datetime.timezone.utc)

    lines = (["# Horix against the floor", ""] + header_lines(args, load, began, ended)
             + report_lines(horix_runs, floor_runs, background, args))
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if args.report:
        folder = Path(args.report)
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "bench.md").write_text(text)
        write_latencies(folder / "latencies.csv", horix_runs, floor_runs)
        plot_latencies(folder / "latency.png", horix_runs, floor_runs,
                       f"{args.width}-bit exes, {args.rounds} starts x {args.seconds:g} s each, "
                       f"{began:%Y-%m-%d}")
        progress(f"report: {folder}/bench.md, latencies.csv, latency.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
