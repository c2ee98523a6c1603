#!/usr/bin/env python3
"""Runs Horix and the floor program (tests/bench/floor) one after the other
under Wine in the same Wine prefix and X display, and prints what each
costs as Markdown tables: process CPU over the same idle stretch, private
memory at its peak and steady, time from start to the first and to all four
numbers on screen, renders against changes of each number, the Wine
server's CPU with the prefix's idle background measured on its own, the
CPU per idle minute, the time from each whole second of the clock to the
Seconds window's new pixels reaching X (p50, p95, max), and
the live GDI objects, USER objects, handles and threads as probe.exe counts
them. Figures only: nothing here passes or fails.

Called by scripts/bench-e2e.sh, which prepares the display, the Wine prefix
and the program folders. Progress goes to stderr, the tables to stdout.
"""

import argparse
import datetime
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
        self.cpu_s = None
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


def measure_start(name, exe, launcher, screen, args=()):
    """One start to four numbers on screen; the Run, stopped again."""
    fresh_folder(exe)
    run = Run(name, exe, launcher, args)
    run.start()
    try:
        run.wait_for_digits(screen)
        time.sleep(0.5)  # memory samples past the first tick
    finally:
        run.stop()
        time.sleep(1.0)
    return run


def measure(run, screen, probe, seconds, prefix, target_of):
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


# --- output -----------------------------------------------------------------

def machine_line(seconds, wine_version):
    model = "unknown CPU"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    memory_gib = int(re.search(r"\d+", Path("/proc/meminfo").read_text()).group(0)) / 1024 / 1024
    return (f"Measured {datetime.date.today().isoformat()} on {model}, "
            f"{os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), "
            f"{memory_gib:.0f} GiB RAM, Linux {os.uname().release}, {wine_version}, "
            f"Xvfb 1280x1024; idle stretch {seconds:g} s.")


def fmt_seconds(value):
    return "n/a" if value is None else f"{value:.2f} s"


def fmt_ms(value):
    return "n/a" if value is None else f"{value * 1000:.0f} ms"


def fmt_mib(kib):
    return "n/a" if not kib else f"{kib / 1024:.1f} MiB"


def ratio(horix, floor):
    if horix is None or floor is None or floor <= 0:
        return "—"
    return f"{horix / floor:.2f}"


def difference(horix, floor, unit_of, fmt):
    if horix is None or floor is None:
        return "—"
    return "+" + fmt(horix - floor) if horix >= floor else "−" + fmt(floor - horix)


def renders_cell(run, unit):
    changed = "?" if run.changes is None else run.changes[unit]
    return f"{run.renders.get(unit, 'n/a')} / {changed}"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def per_minute(cpu_s, seconds):
    return None if cpu_s is None else cpu_s / seconds * 60


def print_report(horix, floor, starts, background_s, seconds, wine_version, width, emulated):
    """`starts`: per program, the Runs of its starts (the measured run
    among them). Emulated, the programs' CPU and start times are the
    emulator's: shown, but not held against goals set for native runs."""
    print(machine_line(seconds, wine_version) + f" {width}-bit exes.")
    if emulated:
        print()
        print("Both programs ran under qemu-i386 user-mode emulation: their CPU "
              "and start times are emulated figures, comparable with each other "
              "but not with a native run; the goals on them do not apply.")
    print()
    print("| Measure | Horix | Floor | Horix / floor | Goal |")
    print("|---|---|---|---|---|")

    def row(label, h, f, compare, goal):
        print(f"| {label} | {h} | {f} | {compare} | {goal} |")

    row(f"Process CPU over {seconds:g} s idle (user + system)",
        fmt_seconds(horix.cpu_s), fmt_seconds(floor.cpu_s),
        ratio(horix.cpu_s, floor.cpu_s),
        "n/a (emulated)" if emulated else f"≤ {GOAL_CPU_RATIO:.2f}")
    def peak(runs):
        return max((r.memory.peak() or 0 for r in runs if r.memory), default=None)

    peak_h, peak_f = peak(starts["Horix"]), peak(starts["Floor"])
    first_h = median(r.first_digits_s for r in starts["Horix"])
    first_f = median(r.first_digits_s for r in starts["Floor"])
    all_h = median(r.all_digits_s for r in starts["Horix"])
    all_f = median(r.all_digits_s for r in starts["Floor"])
    count = min(len(starts["Horix"]), len(starts["Floor"]))
    for label, h, f in ((f"Private memory, peak from start (highest of {count} starts)",
                         peak_h, peak_f),
                        ("Private memory, steady (median over the idle stretch)",
                         horix.steady_kib, floor.steady_kib)):
        row(label, fmt_mib(h), fmt_mib(f),
            difference(h, f, "MiB", lambda k: f"{k / 1024:.1f} MiB"),
            f"≤ floor + {GOAL_MEMORY_MIB:g} MiB")
    row(f"Start to first number on screen (median of {count} starts)", fmt_ms(first_h),
        fmt_ms(first_f), difference(first_h, first_f, "ms", fmt_ms), "")
    row(f"Start to all four numbers on screen (median of {count} starts)", fmt_ms(all_h),
        fmt_ms(all_f), difference(all_h, all_f, "ms", fmt_ms),
        "n/a (emulated)" if emulated else f"≤ floor + {GOAL_START_MS} ms")
    for unit in number_changes.UNITS:
        same_h = horix.changes is not None and horix.renders.get(unit) == horix.changes[unit]
        same_f = floor.changes is not None and floor.renders.get(unit) == floor.changes[unit]
        row(f"Renders / changes of the number, {unit} window", renders_cell(horix, unit),
            renders_cell(floor, unit),
            "equal" if same_h and same_f else "differ", "renders = changes")
    own_h = None if horix.server_cpu_s is None or background_s is None else horix.server_cpu_s - background_s
    own_f = None if floor.server_cpu_s is None or background_s is None else floor.server_cpu_s - background_s
    row(f"Wine server CPU over the {seconds:g} s, whole", fmt_seconds(horix.server_cpu_s),
        fmt_seconds(floor.server_cpu_s), ratio(horix.server_cpu_s, floor.server_cpu_s), "")
    row(f"Wine server CPU over {seconds:g} s with no program running (background)",
        fmt_seconds(background_s), fmt_seconds(background_s), "", "")
    row("Wine server CPU on the program's behalf (whole − background)",
        fmt_seconds(own_h), fmt_seconds(own_f), ratio(own_h, own_f), "")
    row("Process CPU per idle minute", fmt_seconds(per_minute(horix.cpu_s, seconds)),
        fmt_seconds(per_minute(floor.cpu_s, seconds)), ratio(horix.cpu_s, floor.cpu_s), "")
    print()
    print(f"| From a whole second of the clock to the Seconds window's new pixels at X "
          f"({len(horix.latencies)} and {len(floor.latencies)} seconds) | Horix | Floor |")
    print("|---|---|---|")
    for label, share in (("p50", 0.5), ("p95", 0.95), ("max", 1.0)):
        print(f"| {label} | {fmt_ms(percentile(horix.latencies, share))} "
              f"| {fmt_ms(percentile(floor.latencies, share))} |")
    print()
    print("| Seen by probe.exe at the end of the idle stretch | Horix | Floor |")
    print("|---|---|---|")
    for key, label in (("gdi", "GDI objects"), ("user", "USER objects"),
                       ("windows", "Windows (top-level and child)"),
                       ("handles", "Kernel handles"), ("threads", "Threads"),
                       ("private_bytes", "Private bytes (Windows' own count)")):
        def cell(run):
            if run.resources is None or run.resources.get(key) is None:
                return "n/a"
            value = run.resources[key]
            return fmt_mib(value / 1024) if key == "private_bytes" else str(value)
        print(f"| {label} | {cell(horix)} | {cell(floor)} |")
    print()
    print(
        "Each program runs alone for its stretch, Horix first, then the floor, in the "
        "same Wine prefix and X display, Horix on its first run in a fresh folder; "
        "each was started once beforehand (Horix in another folder) so that neither "
        "pays for a cold disk cache. Process CPU: utime + stime of the Linux "
        "process that hosts the exe under Wine, all threads, from /proc. Private "
        "memory: Private_Clean + Private_Dirty + Swap of /proc/PID/smaps_rollup, read "
        f"every {FAST_SAMPLE_S * 1000:g} ms for the first {FAST_SAMPLING_FOR_S:g} s of "
        f"the process and every {SAMPLE_EVERY_S:g} s after; the peak is the highest "
        "sample of every start, steady the median over the idle stretch. Start "
        "times: the median over the starts, each a first run in a fresh folder, from launching `wine` to red pixels in the program's windows, polling "
        "the screen every 5 ms. Renders: bursts of drawing into each window's X "
        "window reported by the X DAMAGE extension (nothing in the programs is "
        "instrumented), against how often the number changed over the stretch, "
        "reckoned from the target and the clock. From a whole second to new pixels: "
        "for each whole second of the wall clock in the stretch, the time until the "
        "first drawing into the Seconds window whose DAMAGE report arrived at or "
        "after it; the benchmark waits on the X connection for the reports and "
        "takes the moment each arrives (the monotonic clock, put on the wall clock "
        "by one paired read), so a figure includes the report's way to the "
        "benchmark, not only the program's timer, its reading of the clock and its "
        "render. Wine server CPU: the prefix's "
        "wineserver process over the same stretch; its background is measured first "
        "with nothing running. probe.exe counts: GetGuiResources where Wine answers "
        "it, else Wine's GDI handle table; kernel handles from the system handle "
        "list; threads from the process snapshot. The floor (tests/bench/floor): the "
        "same manifest, InitCommonControlsEx, four UI threads each running a modal "
        "dialog made from a template like the display window's, a 100 ms timer that "
        "reads the clock, one render per change of its number, the first number "
        "drawn before the window is shown.")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=60.0)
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
    parser.add_argument("--starts", type=int, default=5,
                        help="starts of each program timed, the measured run included")
    args = parser.parse_args()
    args.launcher = shlex.split(args.launcher)

    screen = x_display.Screen(os.environ["DISPLAY"])
    if not screen.has_damage:
        progress("the X server has no DAMAGE extension: renders are not counted")
    probe = None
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

        progress(f"measuring the Wine server's background over {args.seconds:g} s ...")
        background = measure_background(args.prefix, args.seconds)

        # Start-up is short and the machine's load varies: the programs are
        # started in turn a few times, each time to four numbers on screen.
        starts = {"Horix": [], "Floor": []}
        for _ in range(args.starts - 1):
            progress("timing a start of each ...")
            starts["Horix"].append(measure_start("Horix", args.horix, args.launcher, screen))
            starts["Floor"].append(measure_start("Floor", args.floor, args.launcher, screen))
        fresh_folder(args.horix)

        # Horix writes its first-run target into T.dat as it starts.
        horix = Run("Horix", args.horix, args.launcher)
        if not measure(horix, screen, probe, args.seconds, args.prefix,
                       lambda: number_changes.read_target(Path(args.horix).parent / "T.dat")):
            return 1

        floor_target = int(time.time()) + 3 * 86400
        floor = Run("Floor", args.floor, args.launcher, [str(floor_target)])
        if not measure(floor, screen, probe, args.seconds, args.prefix, lambda: floor_target):
            return 1
        starts["Horix"].append(horix)
        starts["Floor"].append(floor)
    finally:
        if probe is not None:
            probe.close()
        screen.close()

    print_report(horix, floor, starts, background, args.seconds, args.wine_version, args.width,
                 args.emulated)
    return 0


if __name__ == "__main__":
    sys.exit(main())
