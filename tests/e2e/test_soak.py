"""A soak: one run of the shipped exe for a long stretch, its clock moved
again and again, while a user works with it; every number read back, every
file checked, and what the process holds sampled throughout.

The clock (libfaketime's timestamp file, Europe/Berlin, which has daylight
saving) goes through forward jumps of hours (sleep, hibernation), jumps
back, the target passing (the numbers go negative), the last seconds of
February in a leap year, the year's end and both daylight-saving changes.
At each step it stands still while the four windows are read off the screen
with the number reader and must show exactly what the time model gives
(harness/time_model.py); then it runs on from there until the next step.
Between the steps, as a user would: the settings dialog is opened and
closed without OK (after choosing a colour or a font size), or confirmed
with a new target, font size and colour, after which T.dat and the clicked window's
112-byte file must hold them and the other files be untouched; windows are
dragged (the file must hold the new place); T.dat or a settings file is
made read-only, a confirmation or a drag then reports, each report box is
answered, the file keeps its bytes, and it is made writable again; T.dat
is deleted while the program runs, and the next confirmation writes it
again.

The actions are spread evenly over HORIX_SOAK_SECONDS (scripts/soak.sh
sets it; without it conftest.py leaves this module out) at the
rates of PER_HOUR; the soak waits between them only for that pacing. A
warm-up comes first: every action once on each window, since each window
runs on a thread of its own, and sampling starts after it. What the system
makes once and keeps is then made before the first sample: the choosers'
DLLs, fonts and boxes once a process, and, under Wine 10, an event and a
thread handle once for each thread that shows its first message box, kept
for the life of the process (in the soaks measured, each thread's first
report box added exactly those two handles, and every later box on that
thread none). Then every SAMPLE_SECONDS,
private bytes, kernel handles, GDI objects, USER objects and threads of the
process, as probe.exe counts them (Windows' own counts), with the Linux
process's private memory and CPU time beside them (harness/process_cost). It fails on a wrong
number, a wrong file, or a count that grew from the first third of the
samples to the last: handles, GDI and USER objects and threads not at all
(the lowest sample of each third: a render or a box may hold an object for
a moment; under Wine, GDI objects but for the one window surface that its
DC cache may hold, dc_cache_surface), private bytes not at all but for
what the Wine deviations the case names allow (window_surfaces,
dialog_memory, heap_commit_step; harness/leaks.py judges, and the report
names each deviation used) (the medians of the thirds; the committed
private pages, as the Windows soaks count them: Wine leaves PrivateUsage
at 0). The Linux process's private memory is reported beside
them and not judged: it holds Wine's Unix side and, emulated, qemu's own
memory (the code it has translated so far), which come and go by
megabytes within minutes whatever the program does.
Its report (a Markdown table and the samples as CSV; scripts/soak.sh plots
them) goes to HORIX_SOAK_REPORT, or to the test's temporary folder.

Under Wine, GetGuiResources counts no USER objects (it answers 0): the
windows of the process (top-level and child) stand in for them there.
"""
import collections
import csv
import datetime
import itertools
import os
import random
import statistics
import time
from typing import NamedTuple
from zoneinfo import ZoneInfo

import pytest

from harness import leaks, process_cost
from harness.clock import ZONE
from harness.constants import DATE_PICKER, GDI_TYPE_NAMES, TIME_PICKER
from harness.dialog import BLUE_CELL, GREEN_CELL, open_settings
from harness.number_reader import NumberReader, Style, screen_image, watch
from harness.records import (SAVE_FAILED_TEXT, SETTINGS_FILE, SETTINGS_SIZE, UNITS, build_settings,
                             default_font, default_font_height, font_height, parse_settings,
                             target_text)
from harness.spawn import wine_path
from harness.time_model import shown
from harness.waiting import wait_until
from wine_deviations import FIRST_BOX_OF_A_THREAD

SOAK_SECONDS = float(os.environ.get("HORIX_SOAK_SECONDS", "120"))
SAMPLE_SECONDS = float(os.environ.get("HORIX_SOAK_SAMPLE_SECONDS", max(5.0, SOAK_SECONDS / 120)))
SEED = int(os.environ.get("HORIX_SOAK_SEED", "28"))
REPORT = os.environ.get("HORIX_SOAK_REPORT")

# Actions per hour; each comes at least once in a shorter soak.
PER_HOUR = {"step": 600, "cancel": 50, "confirm": 50, "drag": 30, "read-only": 20, "delete": 5}
# Counts that must not grow at all, and how the report names them.
FLAT = {"handles": "Handles", "gdi": "GDI objects", "user": "USER objects", "threads": "Threads"}

pytestmark = pytest.mark.timeout_seconds(SOAK_SECONDS * 2 + 600)

BLUE, GREEN, RED = 0xFF0000, 0x008000, 0x0000FF  # COLORREF 0x00BBGGRR
COLOUR_CELL = {BLUE: BLUE_CELL, GREEN: GREEN_CELL}
FONT_POINTS = (24, 32, 40)
# Each window in a row of its own, far enough apart for any font above and
# for the drags, which go sideways.
PLACES = {"Days": (60, 60), "Hours": (60, 260), "Minutes": (60, 460), "Seconds": (60, 660)}
DRAG = 80
FIRST_CLOCK = datetime.datetime(2024, 1, 10, 12, 0, 0, tzinfo=ZoneInfo(ZONE))
FIRST_TARGET = datetime.datetime(2024, 3, 15, 18, 30, 0)


def plan(seconds):
    """The actions of a soak of `seconds`, as (second, kind), spread evenly
    at the rates of PER_HOUR."""
    events = []
    for kind, rate in PER_HOUR.items():
        count = max(1, round(rate * seconds / 3600))
        events += [((i + 0.5) * seconds / count, kind) for i in range(count)]
    return sorted(events)


# The clock's path ---------------------------------------------------------

UTC = datetime.timezone.utc


def local(text):
    """A local moment written with its UTC offset, as an aware datetime."""
    return datetime.datetime.fromisoformat(text)


def in_zone(naive):
    return naive.replace(tzinfo=ZoneInfo(ZONE))


def clock_path(rng, target_now):
    """Yields (moment, what) for ever: the moments the clock is set to, in
    a fixed round of kinds; `target_now()` is the target in force."""
    now = FIRST_CLOCK.astimezone(UTC)

    def forward():
        gap = datetime.timedelta(hours=rng.randint(1, 14), minutes=rng.randint(0, 59),
                                 seconds=rng.randint(0, 59))
        return [(now + gap, f"{gap} later with no tick in between, as after sleep")]

    def back():
        gap = datetime.timedelta(hours=rng.randint(1, 48), minutes=rng.randint(0, 59),
                                 seconds=rng.randint(0, 59))
        return [(now - gap, f"the clock set back {gap}")]

    def pass_target():
        target = in_zone(target_now())
        late = datetime.timedelta(days=1, hours=1, minutes=1, seconds=1 + rng.randint(0, 58))
        return [(target - datetime.timedelta(seconds=1), "1 s before the target"),
                (target + datetime.timedelta(seconds=1), "1 s after the target"),
                (target + late, f"{late} after the target")]

    def leap_day():
        year = now.year - now.year % 4  # a leap year in this century
        return [(in_zone(datetime.datetime(year, 2, 28, 23, 59, 59)), f"{year}-02-28's last second"),
                (in_zone(datetime.datetime(year, 2, 29, 0, 0, 0)), "the leap day begins"),
                (in_zone(datetime.datetime(year, 2, 29, 23, 59, 59)), "the leap day's last second"),
                (in_zone(datetime.datetime(year, 3, 1, 0, 0, 0)), "March begins")]

    def year_end():
        year = now.year
        return [(in_zone(datetime.datetime(year, 12, 31, 23, 59, 59)), f"{year}'s last second"),
                (in_zone(datetime.datetime(year + 1, 1, 1, 0, 0, 0)), f"{year + 1} begins")]

    def summer_time_ends():
        # 2024: the last Sunday of October.
        return [(local("2024-10-27T02:59:59+02:00"), "the last second of summer time"),
                (local("2024-10-27T02:00:00+01:00"), "1 s later, the clock set back an hour")]

    def summer_time_begins():
        return [(local("2024-03-31T01:59:59+01:00"), "the last second before summer time"),
                (local("2024-03-31T03:00:00+02:00"), "1 s later, the clock set forward an hour")]

    kinds = itertools.cycle([forward, forward, back, pass_target, forward, leap_day, forward,
                             year_end, back, summer_time_ends, forward, summer_time_begins])
    for kind in kinds:
        for moment, what in kind():
            now = moment.astimezone(UTC)
            yield now, what


# What the process holds -----------------------------------------------------

class Sample(NamedTuple):
    seconds: float  # since sampling began
    private_bytes: int  # Windows' count
    handles: int
    gdi: int
    user: int  # USER objects; under Wine the windows of the process
    threads: int
    linux_private_kib: int  # the Linux process's private memory (smaps_rollup)
    cpu_seconds: float  # the Linux process's CPU time so far
    surface_bytes: int  # what Wine's window surfaces take (harness/leaks.py)


class Look(NamedTuple):
    reading: object
    image: object


class Soak:
    def __init__(self, run, desktop, clock, dpi):
        self.run = run
        self.probe = run.probe
        self.desktop = desktop
        self.clock = clock
        self.dpi = dpi
        self.reader = NumberReader(run.probe)
        self.target = FIRST_TARGET  # in memory
        self.saved_target = target_text(FIRST_TARGET)  # in T.dat; None: deleted
        self.styles = {u: Style.of_settings(run.read_bytes(SETTINGS_FILE[u])) for u in UNITS}
        self.colours = {u: RED for u in UNITS}
        self.linux_pid = wait_until(lambda: process_cost.find_process(run.exe), 10,
                                    "the Linux process of Horix")
        self.rng = random.Random(SEED)
        self.path = clock_path(self.rng, lambda: self.target)
        self.counts = dict.fromkeys(["step", "read", "cancel", "confirm", "drag",
                                     "read-only", "delete", "box", "dialog", "chooser"], 0)
        self.moments = []
        self.samples = []
        self.warm_up_handles = []  # (kind, unit, handles gained, handles lost)
        self.handle_lists = []  # per sample: (value, type, name) of each kernel handle
        self.gdi_type_counts = []  # per sample: {GDI object type: count}, where counted by type
        self.action_seconds = {}  # kind: the seconds each action took
        self.sampling_since = None
        self.idle_seconds = 0.0
        self.idle_cpu = 0.0
        self.slowest_read = 0.0
        self.flips = 0  # read-only flips, the warm-up's included
        self.elapsed = 0.0

    # Files ---------------------------------------------------------------
    def files(self):
        found = {}
        for name in ["T.dat"] + [SETTINGS_FILE[u] for u in UNITS]:
            try:
                found[name] = self.run.read_bytes(name)
            except FileNotFoundError:
                found[name] = None
        return found

    def assert_unchanged(self, before, what, except_for=()):
        after = self.files()
        changed = [n for n in before if n not in except_for and after[n] != before[n]]
        assert not changed, f"{what} changed {changed}: {[(before[n], after[n]) for n in changed]}"

    def wait_target_file(self, text, what):
        want = None if text is None else text.encode("ascii")
        wait_until(lambda: self.files()["T.dat"] == want, 10,
                   f"T.dat to hold {want!r} after {what} (holds {self.files()['T.dat']!r})")

    # The clock -----------------------------------------------------------
    def look(self):
        return {u: Look(reading, image)
                for u in UNITS
                for image in [screen_image(self.desktop.screen, self.run.shown_rect(u))]
                for reading in [self.reader.read(image, self.styles[u])]}

    def step(self):
        moment, what = next(self.path)
        self.moments.append(moment)
        self.clock.set(moment.isoformat())
        expected = shown(self.target, moment, ZONE)
        where = f"{moment.astimezone(ZoneInfo(ZONE)).isoformat()} ({what}; target {self.target})"
        looks, after = watch(self.look, expected, f"the numbers at {where}")
        wrong = [f"{u} window at {where}: read {looks[u].reading}, expected {expected[u]}"
                 for u in UNITS if looks[u].reading.value != expected[u]]
        assert not wrong, "\n".join(wrong)
        self.slowest_read = max(self.slowest_read, after)
        self.counts["step"] += 1
        self.counts["read"] += 4
        # From there the clock runs on, and the seconds tick, until the
        # next step.
        self.clock.offset(moment.timestamp() - time.time())

    # The settings dialog ---------------------------------------------------
    def unit(self):
        return UNITS[self.rng.randrange(len(UNITS))]

    def cancel(self, unit=None):
        unit = unit or self.unit()
        before = self.files()
        dialog = open_settings(self.run, self.desktop, unit)
        self.counts["dialog"] += 1
        self.counts["chooser"] += 1
        if self.counts["cancel"] % 2:
            dialog.choose_size(FONT_POINTS[0])
        else:
            other = BLUE if self.colours[unit] != BLUE else GREEN
            dialog.choose_basic_colour(COLOUR_CELL[other])
        dialog.step_picker(DATE_PICKER, "Up")
        dialog.escape()
        self.assert_unchanged(before, f"a dialog of {unit} closed with Escape")
        self.counts["cancel"] += 1

    def confirm(self, target_read_only=False, unit=None):
        """A new target and colour (and font, unless T.dat is read-only,
        which takes the time of the report boxes) confirmed on one window."""
        unit = unit or self.unit()
        n = self.counts["confirm"] + self.counts["read-only"]
        before = self.files()
        face = parse_settings(before[SETTINGS_FILE[unit]]).font.face
        dialog = open_settings(self.run, self.desktop, unit)
        self.counts["dialog"] += 1
        self.counts["chooser"] += 1 if target_read_only else 2
        date = dialog.step_picker(DATE_PICKER, "Up" if n % 2 == 0 else "Down")
        new = datetime.datetime.combine(date.date(), self.target.time())
        if n % 3 == 1:
            hour = dialog.step_picker(TIME_PICKER, "Up")
            new = datetime.datetime.combine(new.date(), hour.time())
        points = None
        if not target_read_only:
            points = FONT_POINTS[n % len(FONT_POINTS)]
            dialog.choose_size(points)
        colour = BLUE if self.colours[unit] != BLUE else GREEN
        dialog.choose_basic_colour(COLOUR_CELL[colour])
        dialog.click_ok(reports=target_read_only)
        if target_read_only:
            self.answer_boxes(2, "T.dat", unit, "a confirmation with T.dat read-only")
            dialog.wait_owner_enabled()
        else:
            self.saved_target = target_text(new)
        self.target = new
        self.wait_target_file(self.saved_target, f"a confirmation on {unit}")

        def saved():
            data = self.run.read_bytes(SETTINGS_FILE[unit])
            if len(data) != SETTINGS_SIZE:
                return None
            record = parse_settings(data)
            window = self.run.window(unit)
            # The place; the size follows the number's width at each
            # change, and the clock runs.
            ok = (record.colour == colour and record.rect.top_left == window.rect.top_left
                  and record.font.face == face
                  and (points is None or record.font.height == font_height(points, self.dpi)))
            return data if ok else None
        data = wait_until(saved, 10, f"{SETTINGS_FILE[unit]} to hold the place, colour {colour:#x}"
                          f" and font {points} pt of the {unit} window "
                          f"(holds {parse_settings(self.run.read_bytes(SETTINGS_FILE[unit]))})")
        self.assert_unchanged(before, f"a confirmation on {unit}",
                              except_for=("T.dat", SETTINGS_FILE[unit]))
        self.styles[unit] = Style.of_settings(data)
        self.colours[unit] = colour
        self.counts["confirm"] += 1

    def answer_boxes(self, count, name, unit, what):
        """Answers the report boxes of a failed save of `name`: the
        program's own and (T.dat, the seconds' file) one naming the file."""
        seen = self.run.answer_every_box(lambda seen: len(seen) >= count, timeout=60)
        texts = [text for _, text in seen]
        # Both may be up at once: the order seen is the order on the screen.
        naming = [t for t in texts if wine_path(self.run.path(name)).lower() in t.lower()]
        assert len(texts) == count and SAVE_FAILED_TEXT in texts and len(naming) == count - 1, \
            f"{what}: report boxes {texts}; expected {SAVE_FAILED_TEXT!r}" + \
            (f" and one naming {name}" if count == 2 else " alone")
        self.run.assert_no_message_box(during=0.5)
        self.counts["box"] += count

    # Other actions -----------------------------------------------------------
    def drag(self, unit=None, saves=True):
        unit = unit or self.unit()
        before = self.files()
        dx = DRAG if self.run.window(unit).rect.left < PLACES[unit][0] + DRAG // 2 else -DRAG
        self.run.drag(unit, dx, 0, saves=saves)
        self.assert_unchanged(before, f"a drag of {unit}",
                              except_for=(SETTINGS_FILE[unit],) if saves else ())
        self.counts["drag"] += 1

    def read_only(self, unit=None, target=None):
        """T.dat (while it exists) and a settings file in turn made
        read-only, reported, and made writable again; `target` picks
        T.dat (True) or the settings file (False) instead, `unit` the
        window."""
        self.flips += 1
        if target is None:
            target = self.flips % 2 == 1
        if target and self.saved_target is not None:
            path = self.run.path("T.dat")
            os.chmod(path, 0o444)
            self.confirm(target_read_only=True, unit=unit)
        else:
            unit = unit or self.unit()
            name = SETTINGS_FILE[unit]
            path = self.run.path(name)
            os.chmod(path, 0o444)
            before = self.files()
            self.drag(unit, saves=False)
            self.answer_boxes(2 if unit == "Seconds" else 1, name, unit,
                              f"a drag of {unit} with {name} read-only")
            self.assert_unchanged(before, f"a drag of {unit} with {name} read-only")
        os.chmod(path, 0o644)
        self.counts["read-only"] += 1

    def delete(self):
        if self.saved_target is not None:
            os.remove(self.run.path("T.dat"))
            self.saved_target = None
        self.counts["delete"] += 1

    def act(self, kind, **how):
        began = time.monotonic()
        {"step": self.step, "cancel": self.cancel, "confirm": self.confirm, "drag": self.drag,
         "read-only": self.read_only, "delete": self.delete}[kind](**how)
        self.action_seconds.setdefault(kind, []).append(time.monotonic() - began)

    def warm_up(self):
        """Every action once on each window's thread before sampling
        begins, noting what kernel handles each one left behind."""
        threads = {f"tid {self.run.window(u).tid}": u for u in UNITS}

        def named(h):
            # A thread handle: whose thread, if one of the windows'.
            tid, _, state = h["name"].partition(", ")
            return (f"{h['name']} (the {threads[tid]} window's own thread)"
                    if h["type"] == "Thread" and tid in threads else h["name"])

        def held():
            return collections.Counter((h["type"], named(h))
                                       for h in self.probe.handles(self.run.pid))
        actions = [(kind, dict(unit=u, **how)) for u in UNITS
                   for kind, how in (("cancel", {}), ("cancel", {}), ("confirm", {}),
                                     ("drag", {}), ("read-only", dict(target=False)),
                                     ("read-only", dict(target=True)))]
        actions += [("delete", {}), ("confirm", dict(unit="Seconds")), ("step", {})]
        before = held()
        for kind, how in actions:
            self.act(kind, **how)
            after = held()
            if any(kind == "Thread" and "window's own thread" in name
                   for kind, name in after - before):
                FIRST_BOX_OF_A_THREAD.use()
            if after != before:
                self.warm_up_handles.append((kind, how.get("unit"),
                                             sorted((after - before).elements()),
                                             sorted((before - after).elements())))
            before = after

    # Samples -------------------------------------------------------------------
    def sample(self):
        now = time.monotonic()
        if self.sampling_since is None:
            self.sampling_since = now
        resources = leaks.all_counted(self.probe.resources(self.run.pid),
                                      f"the sample at {now - self.sampling_since:.0f} s")
        threads = next(p["threads"] for p in self.probe.processes() if p["pid"] == self.run.pid)
        user = resources["user_objects"]
        self.handle_lists.append(sorted((h["value"], h["type"], h["name"])
                                        for h in self.probe.handles(self.run.pid)))
        self.gdi_type_counts.append({int(t): n for t, n in (resources["gdi_types"] or {}).items()})
        self.samples.append(Sample(now - self.sampling_since, resources["private_bytes"],
                                   resources["handles"], resources["gdi"], user, threads,
                                   process_cost.private_kib(self.linux_pid),
                                   process_cost.cpu_seconds(self.linux_pid),
                                   leaks.surface_bytes(self.run.windows())))

    def pace(self, until):
        """The soak's pacing between user actions: idle until `until`
        (time.monotonic()); the process's CPU meanwhile is its idle cost."""
        idle = until - time.monotonic()
        if idle <= 0:
            return
        cpu = process_cost.cpu_seconds(self.linux_pid)
        time.sleep(idle)
        self.idle_seconds += idle
        self.idle_cpu += process_cost.cpu_seconds(self.linux_pid) - cpu


# The verdict and the report -----------------------------------------------

def thirds(samples):
    if len(samples) < 3:
        return None
    third = len(samples) // 3
    return samples[:third], samples[-third:]


def verdicts(soak):
    """The leak verdicts (harness/leaks.py) from the first third of the
    samples to the last, and the Linux process's private memory beside
    them, not judged (None)."""
    split = thirds(soak.samples)
    if split is None:
        return []
    first, last = split
    rows = []
    for key, name in FLAT.items():
        allowances = []
        if key == "gdi":
            types = at_lowest_samples(soak, soak.gdi_type_counts, "gdi")
            allowances.append(leaks.dc_cache_surface(*types))
        rows.append(leaks.judge(name, leaks.lowest(first, key), leaks.lowest(last, key),
                                allowances))
    rows.append(leaks.judge("Private bytes", leaks.median(first, "private_bytes"),
                            leaks.median(last, "private_bytes"),
                            [leaks.window_surfaces(leaks.median(first, "surface_bytes"),
                                                   leaks.median(last, "surface_bytes")),
                             leaks.dialog_memory(soak.counts["dialog"], soak.counts["chooser"]),
                             leaks.heap_commit_step()]))
    linux = (leaks.median(first, "linux_private_kib") * 1024,
             leaks.median(last, "linux_private_kib") * 1024)
    rows.append(leaks.Verdict("Linux process's private memory (not judged)", *linux,
                              linux[1] - linux[0], None, ()))
    return rows


def at_lowest_samples(soak, details, count):
    """The entries of `details` (one per sample) at the sample of the first
    third and of the last third where `count` (a Sample field) is lowest,
    the samples the verdict compares; None with too few samples."""
    split = thirds(list(zip(soak.samples, details)))
    if split is None:
        return None
    return tuple(min(part, key=lambda pair: getattr(pair[0], count))[1] for part in split)


def handle_changes(soak):
    """The kernel handles held at the lowest sample of the last third and
    not at the lowest of the first, and the other way round."""
    lowest = at_lowest_samples(soak, soak.handle_lists, "handles")
    if lowest is None:
        return [], []
    first, last = lowest
    return sorted(set(last) - set(first)), sorted(set(first) - set(last))


def gdi_type_changes(soak):
    """(type name, count at the first third's lowest GDI sample, at the
    last third's) for each GDI object type whose count differs."""
    lowest = at_lowest_samples(soak, soak.gdi_type_counts, "gdi")
    if lowest is None:
        return []
    first, last = lowest
    return [(GDI_TYPE_NAMES.get(t, f"type {t:#x}"), first.get(t, 0), last.get(t, 0))
            for t in sorted(set(first) | set(last)) if first.get(t, 0) != last.get(t, 0)]


def write_report(folder, soak, seconds, failure, rows):
    """The report, with `rows` the verdicts (verdicts(soak), taken once: a
    deviation is noted as used each time a verdict takes it)."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "soak.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(Sample._fields)
        writer.writerows(soak.samples)
    span = (max(soak.moments) - min(soak.moments)) if soak.moments else datetime.timedelta(0)
    idle = (f"{soak.idle_cpu / soak.idle_seconds * 60:.2f} s of CPU per idle minute "
            f"(over {soak.idle_seconds / 60:.1f} idle minutes)" if soak.idle_seconds else "no idle time")
    c = soak.counts
    grew = [v.name for v in rows if not v.ok]
    if grew and not failure:
        failure = "grew from the first third to the last: " + ", ".join(grew)
    lines = [
        f"Soak of {seconds:.0f} s planned, {soak.elapsed:.0f} s run (with the warm-up); "
        f"seed {SEED}; {'FAILED: ' + failure if failure else 'passed'}",
        "",
        f"- clock steps: {c['step']} over {span.days} days {span.seconds // 3600} h of fake time "
        f"({min(soak.moments, default='-')} to {max(soak.moments, default='-')}), "
        f"{c['read']} numbers read, every one exact; slowest to show: {soak.slowest_read:.2f} s",
        f"- settings dialogs: {c['cancel'] + c['confirm']} "
        f"({c['confirm']} confirmed with a new target and colour, {c['cancel']} closed without OK)",
        f"- drags: {c['drag']}; read-only flips: {c['read-only']} ({c['box']} report boxes answered); "
        f"T.dat deleted: {c['delete']}",
        f"- {len(soak.samples)} samples, one every {SAMPLE_SECONDS:.0f} s; idle: {idle}",
        "",
        "| count | first third | last third | growth | allowed | |",
        "|---|---:|---:|---:|---:|---|",
    ]
    for v in rows:
        allowed = "-" if v.allowed is None else f"{v.allowed}{' (' + ', '.join(v.by) + ')' if v.by else ''}"
        lines.append(f"| {v.name} | {v.before} | {v.after} | {v.growth:+d} | {allowed} | "
                     f"{'ok' if v.ok else 'GREW'} |")
    gained, lost = handle_changes(soak)
    if gained or lost:
        lines += ["", "Kernel handles of the last third's lowest sample that the first third's "
                  "lowest did not hold (+), and the other way round (-):", ""]
        lines += [f"- {sign} {value:#x} {kind} {name or '(no name)'}"
                  for sign, held in (("+", gained), ("-", lost)) for value, kind, name in held]
    changed_types = gdi_type_changes(soak)
    if changed_types:
        lines += ["", "GDI objects by type at the last third's lowest sample and the first "
                  "third's lowest, where they differ:", ""]
        lines += [f"- {name}: {a} -> {b} ({b - a:+d})" for name, a, b in changed_types]
    if soak.warm_up_handles:
        lines += ["", "Kernel handles each warm-up action left held (+) or let go (-):", ""]
        lines += [f"- {kind} on {unit or '-'}: " + ", ".join(
                      [f"+{t} {n or '(no name)'}" for t, n in gained] +
                      [f"-{t} {n or '(no name)'}" for t, n in lost])
                  for kind, unit, gained, lost in soak.warm_up_handles]
    lines += ["", "| action | times | mean s | max s |", "|---|---:|---:|---:|"]
    lines += [f"| {kind} | {len(taken)} | {statistics.mean(taken):.2f} | {max(taken):.2f} |"
              for kind, taken in sorted(soak.action_seconds.items())]
    lines += ["", "Handles, GDI objects, USER objects and threads: the lowest sample of each "
              "third; private bytes: the medians. Private bytes are the committed private pages of "
              "the process's address space (Wine's PrivateUsage stays 0); the Linux process's "
              "private memory (Private_Clean + Private_Dirty + Swap of smaps_rollup) holds Wine's "
              "Unix side and, emulated, qemu's own, and is not judged. Under Wine "
              "GetGuiResources counts no USER objects: the windows of the process stand in for "
              "them."]
    text = "\n".join(lines) + "\n"
    with open(os.path.join(folder, "soak.md"), "w") as f:
        f.write(text)
    return text


def test_a_long_run_with_clock_jumps_and_a_user_keeps_every_number_file_and_count(
        horix, desktop, probe, zoned_clock, tmp_path):
    dpi = probe.screen()["dpi"]
    clock = zoned_clock
    clock.set(FIRST_CLOCK.isoformat())
    font = default_font(default_font_height(dpi))
    settings = {u: build_settings((x, y, x + 100, y + 50), RED, font) for u, (x, y) in PLACES.items()}
    run = horix.seeded(target_text(FIRST_TARGET), settings, extra_env=clock.env())
    run.start().wait_started()
    for unit in UNITS:
        run.digit_point(unit)
    soak = Soak(run, desktop, clock, dpi)
    began = time.monotonic()
    failure = None
    try:
        soak.step()
        soak.warm_up()
        soak.counts = dict.fromkeys(soak.counts, 0)
        soak.action_seconds = {}
        soak.sample()
        start = time.monotonic()
        next_sample = start + SAMPLE_SECONDS
        for at, kind in plan(SOAK_SECONDS):
            soak.pace(start + at)
            soak.act(kind)
            if kind == "step" and time.monotonic() >= next_sample:
                soak.sample()
                next_sample += SAMPLE_SECONDS
        soak.step()
        soak.sample()
    except BaseException as e:
        failure = str(e).splitlines()[0] if str(e) else type(e).__name__
        raise
    finally:
        soak.elapsed = time.monotonic() - began
        rows = verdicts(soak)
        report = write_report(REPORT or str(tmp_path / "soak"), soak, SOAK_SECONDS, failure, rows)
        print("\n" + report)
    grew = [str(v) for v in rows if not v.ok]
    assert not grew, "counts grew from the first third of the soak to the last: " + "; ".join(grew)
    assert len(soak.samples) >= 6, f"only {len(soak.samples)} samples"
