#!/usr/bin/env python3
"""Runs Horix and the baseline program side by side under Wine and prints,
as a Markdown table, what each costs: CPU time over the same idle stretch,
peak private memory, time from start to digits on screen, and how many
times each window re-rendered. The host benchmark of the tick path, when
given, goes into the same output. Figures only: nothing here passes or fails.

Called by scripts/bench-e2e.sh, which prepares the display, the Wine prefix
and the two program folders. Progress goes to stderr, the table to stdout.
"""

import argparse
import datetime
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import number_changes  # noqa: E402
import process_cost  # noqa: E402
import xscreen  # noqa: E402

# Drawings into one window closer together than this belong to one render;
# a window ticks every 100 ms, so two renders are never this close.
RENDER_GAP_MS = 50
START_TIMEOUT_S = 60
SETTLE_S = 2.0
SAMPLE_EVERY_S = 0.2


def progress(text):
    print(text, file=sys.stderr, flush=True)


class Run:
    """One program started under Wine and what was measured of it."""

    def __init__(self, name, exe, launcher):
        self.name = name
        self.exe = exe
        self.launcher = launcher
        self.process = None
        self.pid = None
        self.started = None
        self.first_digits_s = None
        self.all_digits_s = None
        self.windows = []
        self.memory = None
        self.cpu_s = None
        self.renders = {}  # unit label -> renders over the idle stretch

    def start(self):
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [self.launcher, self.exe], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_for_digits(self, screen):
        """Polls until all four windows show red digits; records when the
        first and the fourth did. False if that never happened."""
        while time.monotonic() - self.started < START_TIMEOUT_S:
            if self.pid is None:
                self.pid = process_cost.find_process(self.exe)
                if self.pid is not None:
                    self.memory = process_cost.MemoryWatch(self.pid)
            else:
                self.memory.sample()
                windows = screen.windows_of(self.pid)
                showing = [w for w in windows
                           if xscreen.count_red(screen.grab(w.x, w.y, w.width, w.height))]
                elapsed = time.monotonic() - self.started
                if showing and self.first_digits_s is None:
                    self.first_digits_s = elapsed
                if len(showing) >= 4:
                    self.all_digits_s = elapsed
                    self.windows = showing
                    return True
            if self.process.poll() is not None and self.pid is None:
                break
            time.sleep(0.01)
        return False

    def stop(self):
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


def measure_idle(screen, runs, seconds, prefix):
    """Watches the running programs for `seconds`, untouched."""
    for run in runs:
        for window in run.windows:
            screen.watch_drawing(window.xid)
    screen.drawings()  # creating a watch reports the window's whole area once
    server = wineserver_pid(prefix)
    cpu_before = {run.name: process_cost.cpu_seconds(run.pid) for run in runs}
    server_before = process_cost.cpu_seconds(server) if server else None
    wall_start = time.time()
    end = time.monotonic() + seconds
    drawn = {}
    while time.monotonic() < end:
        for run in runs:
            run.memory.sample()
        for xid, stamp in screen.drawings():
            drawn.setdefault(xid, []).append(stamp)
        time.sleep(SAMPLE_EVERY_S)
    for xid, stamp in screen.drawings():
        drawn.setdefault(xid, []).append(stamp)
    wall_end = time.time()
    for run in runs:
        run.cpu_s = process_cost.cpu_seconds(run.pid) - cpu_before[run.name]
        run.memory.sample()
        # Left to right the first-run places are Days, Hours, Minutes, Seconds.
        for unit, window in zip(number_changes.UNITS, run.windows):
            run.renders[unit] = count_renders(drawn.get(window.xid, []))
    server_cpu = (process_cost.cpu_seconds(server) - server_before) if server else None
    return wall_start, wall_end, server_cpu


# --- output -----------------------------------------------------------------

def machine_line(seconds):
    model = "unknown CPU"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    try:
        wine = subprocess.run(["wine", "--version"], capture_output=True, text=True,
                              timeout=30).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        wine = "Wine"
    memory_gib = int(_first_number(Path("/proc/meminfo").read_text())) / 1024 / 1024
    return (f"Measured {datetime.date.today().isoformat()} on {model}, "
            f"{os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), "
            f"{memory_gib:.0f} GiB RAM, Linux {os.uname().release}, {wine}, "
            f"Xvfb 1280x1024; idle stretch {seconds:g} s.")


def _first_number(text):
    return re.search(r"\d+", text).group(0)


def fmt_seconds(value):
    return "n/a" if value is None else f"{value:.2f} s"


def fmt_mib(kib):
    return "n/a" if not kib else f"{kib / 1024:.1f} MiB"


def ratio(horix, baseline):
    if horix is None or baseline is None or baseline <= 0:
        return "—"
    return f"{horix / baseline:.2f}"


def parse_tick_bench(text):
    """Rows of Google Benchmark's console table: name, time, CPU, iterations."""
    rows = []
    for line in text.splitlines():
        match = re.match(r"^(\S+)\s+([\d.]+ \S+)\s+([\d.]+ \S+)\s+(\d+)\b", line)
        if match:
            rows.append(match.groups())
    return rows


def print_report(horix, baseline, changes, server_cpu, seconds, tick_bench, tick_note):
    def value(run, getter, fmt):
        return "n/a" if run is None else fmt(getter(run))

    def pair(getter, fmt):
        h = None if horix is None else getter(horix)
        b = getter(baseline)
        return (value(horix, getter, fmt), fmt(b), ratio(h, b))

    rows = [
        (f"CPU time over the same {seconds:g} s idle (user + system)",)
        + pair(lambda r: r.cpu_s, fmt_seconds),
        ("Peak private memory",)
        + pair(lambda r: r.memory.peak_private_kib if r.memory else None, fmt_mib),
        ("Peak resident memory (VmHWM)",)
        + pair(lambda r: r.memory.peak_resident_kib if r.memory else None, fmt_mib),
        ("Start to first digits on screen",)
        + pair(lambda r: r.first_digits_s, fmt_seconds),
        ("Start to all four numbers on screen",)
        + pair(lambda r: r.all_digits_s, fmt_seconds),
    ]
    for unit in number_changes.UNITS:
        if horix is None:
            h = "n/a"
        else:
            changed = "?" if changes is None else changes[unit]
            h = f"{horix.renders.get(unit, 'n/a')} (number changed {changed}×)"
        b = str(baseline.renders.get(unit, "n/a"))
        rows.append((f"Re-renders over the idle stretch, {unit} window", h, b, "—"))

    print(machine_line(seconds))
    print()
    print("| Measure | Horix | Baseline | Horix / baseline |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print(f"| Wine server CPU over the same stretch (both programs together) "
          f"| {fmt_seconds(server_cpu)} | | |")
    if tick_bench:
        for name, wall, cpu, iterations in tick_bench:
            print(f"| Host tick path, `{name}` (scripts/bench.sh) | {cpu} CPU "
                  f"({wall} wall, {iterations} iterations) | | |")
    else:
        print(f"| Host tick path (scripts/bench.sh) | {tick_note} | | |")
    print()
    print(
        "CPU time: utime + stime of the Linux process that hosts each exe under "
        "Wine, all threads, read from /proc over the same idle stretch while both "
        "run. Private memory: resident pages no other process shares plus swap "
        "(Private_Clean + Private_Dirty + Swap of /proc/PID/smaps_rollup), highest "
        f"of samples every {SAMPLE_EVERY_S:g} s from start to end. Start times: from "
        "launching `wine` to red pixels in the program's windows, found by polling "
        "the screen every 10 ms; the baseline was started once beforehand so that "
        "neither pays for a cold disk cache. Re-renders: bursts of drawing into "
        "each window's X window, reported by the X DAMAGE extension (an outside "
        "view: a render that reaches the screen counts, nothing in the program is "
        "instrumented); the count in brackets is how often the number changed over "
        "the stretch, from T.dat and the clock. The baseline "
        "(tests/bench/baseline) has four UI threads, each with a colour-keyed "
        "window, fixed digits drawn once in the same font, and a 100 ms timer "
        "with an empty handler.")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--horix", help="Horix.exe in a fresh folder (absent: baseline only)")
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--launcher", required=True, help="runs a Windows exe under Wine")
    parser.add_argument("--prefix", required=True, help="the Wine prefix in use")
    parser.add_argument("--tick-bench", help="output of scripts/bench.sh")
    parser.add_argument("--tick-note", default="not run")
    args = parser.parse_args()

    screen = xscreen.Screen(os.environ["DISPLAY"])
    if not screen.has_damage:
        progress("the X server has no DAMAGE extension: re-renders are not counted")

    progress("warming up: starting the baseline once ...")
    warm = Run("warm-up", args.baseline, args.launcher)
    warm.start()
    warm.wait_for_digits(screen)
    warm.stop()
    time.sleep(1.0)

    runs = []
    horix = None
    try:
        if args.horix:
            progress("starting Horix ...")
            horix = Run("Horix", args.horix, args.launcher)
            runs.append(horix)
            horix.start()
            if not horix.wait_for_digits(screen):
                progress("Horix did not show four numbers within "
                         f"{START_TIMEOUT_S} s; measuring the baseline alone")
                horix.stop()
                runs.remove(horix)
                horix = None
        progress("starting the baseline ...")
        baseline = Run("Baseline", args.baseline, args.launcher)
        runs.append(baseline)
        baseline.start()
        if not baseline.wait_for_digits(screen):
            progress("the baseline did not show four numbers; no figures")
            return 1
        time.sleep(SETTLE_S)
        progress(f"measuring {args.seconds:g} s of idle ...")
        wall_start, wall_end, server_cpu = measure_idle(screen, runs, args.seconds, args.prefix)
    finally:
        for run in runs:
            run.stop()
        screen.close()

    changes = None
    if horix is not None:
        target = number_changes.read_target(Path(args.horix).parent / "T.dat")
        if target is not None:
            changes = number_changes.count_changes(target, wall_start, wall_end)

    tick_bench = []
    if args.tick_bench and Path(args.tick_bench).exists():
        tick_bench = parse_tick_bench(Path(args.tick_bench).read_text(errors="replace"))
    print_report(horix, baseline, changes, server_cpu, args.seconds, tick_bench, args.tick_note)
    return 0


if __name__ == "__main__":
    sys.exit(main())
