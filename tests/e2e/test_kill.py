"""Killed during a write, nothing lost: the shipped exe is killed (SIGKILL
of its Wine process, as a crash ends it) at random moments while it writes
its files, and each time what it leaves must be whole and start again.

Two kinds of write are hit, half the kills each, in turns of BLOCK kills:
- a first run's creation of the files in an empty folder: T.dat (now plus
  three days) and the four 112-byte settings files, each window creating
  its own. The kill comes a random delay after the Linux process of the exe
  appeared. After it T.dat is absent or holds the new target's exact text,
  and each settings file is absent, or holds the first-run record whole, or
  is shorter (no saved setting existed, so a file the kill left half-made
  loses nothing; the next start takes it as unreadable, with no report);
- a confirmed settings dialog (a new date in the date picker, a new colour,
  Enter): T.dat then written to T.dat.tmp and renamed over T.dat, and the
  clicked window's file written over. The kill comes a random delay after
  the confirming key. After it T.dat holds its old text or its new one,
  exactly; the clicked window's file its old 112 bytes or its new ones (the
  new colour, the same place and font); the other files their old bytes.
After every kill the next start, on the files as the kill left them, shows
four windows and no report box; in the dialog kills that run is the one the
next dialog is opened on.

The kills are aimed at the writes. A FolderWatch (inotify) records when
each file changes, measured from the moment a kill's delay is measured
from (the key's start, the process's appearance). The first MEASURING kills of
each kind wait for the last change before they kill, and so measure where
the writes lie; each cycle's changes widen that span. Every later kill
comes, at random, either a delay after the key (or the appearance) drawn
from the span widened on both sides, or a delay after the first change
itself, from 0.1 ms to the span's length, log-uniform: those land on the
first write's own steps (a file made or emptied, its text not yet in it),
microseconds apart, which a delay from the key, given the jitter of a
loaded machine, seldom hits. A kill
after which some of the changes but not all had been made landed
mid-write; the test prints how many did, where the writes lay and what
each step cost.

HORIX_KILLS sets the number of kills (KILLS_IN_TIER in the tier);
HORIX_KILL_SEED replays a run's delays and choices (every run draws a new
seed and prints it, and every failure names it). The timings under Wine
are not replayed: the seed gives the same delays, not the same moments.
HORIX_KILL_REPORT names a file that gets the figures too (scripts/kills.sh
heads it with what it measured).
"""
import datetime
import math
import os
import random
import statistics
import time

from harness.constants import DATE_PICKER
from harness.dialog import BLUE_CELL, GREEN_CELL, open_settings
from harness.file_watch import (ATTRIB, CREATE, DELETE, MODIFY, MOVED_FROM, MOVED_TO,
                                FolderWatch)
from harness.records import (FIRST_RUN_OFFSET, SETTINGS_FILE, SETTINGS_SIZE, UNITS,
                             build_settings, default_font, default_font_height, parse_settings,
                             parse_target, target_text)
from harness.waiting import wait_until

import pytest

KILLS_IN_TIER = 10
KILLS = int(os.environ.get("HORIX_KILLS", KILLS_IN_TIER))
SEED = int(os.environ.get("HORIX_KILL_SEED") or random.SystemRandom().randrange(10**9))
REPORT = os.environ.get("HORIX_KILL_REPORT")  # a file for the figures, too
# The kills of each kind that wait for the last change (they measure the
# span of the writes), and how far each side of it the delays reach, as a
# share of its length and in seconds.
MEASURING = 2
WIDEN, WIDEN_SECONDS = 0.25, 0.01
SHORTEST_DELAY = 0.0001
# Started hundreds of times, on a loaded machine: a start took 20 s on
# average emulated with four other test runs beside it (load 30 on two
# cores), and some more than the 30 s other tests allow.
START_SECONDS = 60
BLOCK = 5

# Each cycle is a start or two, a dialog and checks: about 17 s emulated.
pytestmark = pytest.mark.timeout_seconds(300 + KILLS * 30)

BLUE, GREEN, RED = 0xFF0000, 0x008000, 0x0000FF  # COLORREF 0x00BBGGRR
COLOUR_CELL = {BLUE: BLUE_CELL, GREEN: GREEN_CELL}
# Each window in a row of its own, far from every other.
PLACES = {"Days": (60, 60), "Hours": (60, 260), "Minutes": (60, 460), "Seconds": (60, 660)}
FIRST_TARGET = "2031-5-17-9:41:7"
DATA_FILES = ["T.dat"] + [SETTINGS_FILE[u] for u in UNITS]
TEMPORARY = "T.dat.tmp"
CHANGES = CREATE | MODIFY | ATTRIB | MOVED_FROM | MOVED_TO | DELETE


def files(folder):
    """The bytes of T.dat, T.dat.tmp and the settings files (None: absent)."""
    found = {}
    for name in DATA_FILES + [TEMPORARY]:
        try:
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
        except FileNotFoundError:
            found[name] = None
    return found


class Span:
    """Where the writes of one kind lie, in seconds after the moment its
    delays are measured from: the earliest first change and the latest
    last change seen."""

    def __init__(self, kind):
        self.kind = kind
        self.first = []
        self.last = []
        self.lengths = []  # from the first change to the last, in one cycle

    def note(self, changes, complete):
        if changes:
            self.first.append(changes[0])
            if complete:
                self.last.append(changes[-1])
                self.lengths.append(changes[-1] - changes[0])

    def delay(self, rng):
        """A delay after the moment the span is measured from."""
        lo, hi = min(self.first), max(self.last)
        pad = (hi - lo) * WIDEN + WIDEN_SECONDS
        return rng.uniform(max(0.0, lo - pad), hi + pad)

    def delay_after_first_change(self, rng):
        """A delay after the first change, from a tenth of a millisecond
        (the kill then falls on the first write's next step: a file made
        or emptied, its bytes not yet in it) to the whole span's length,
        as likely in each tenfold range as in any other: the steps of one
        write are microseconds apart, the writes of a run up to seconds."""
        longest = max(self.lengths) * (1 + WIDEN) + WIDEN_SECONDS
        return math.exp(rng.uniform(math.log(SHORTEST_DELAY), math.log(longest)))

    def describe(self):
        def figures(values):
            if not values:
                return "none seen"
            values = sorted(values)
            return (f"{values[0] * 1000:.0f} / {statistics.median(values) * 1000:.0f} / "
                    f"{values[-1] * 1000:.0f} ms (min / median / max of {len(values)})")
        return (f"{self.kind}: first change {figures(self.first)}; "
                f"last change {figures(self.last)}")


class KillTest:
    def __init__(self, horix, desktop, probe):
        self.horix = horix
        self.desktop = desktop
        self.probe = probe
        self.rng = random.Random(SEED)
        self.folder = horix.folder("Horix")
        self.counts = {"first run": [0, 0, 0], "dialog": [0, 0, 0]}  # before, mid, after
        self.spans = {"first run": Span("first run"), "dialog": Span("dialog")}
        self.leftover_temporary = 0
        self.half_made = 0
        self.kills = 0
        self.seconds = {"first run to its kill": [], "next start": [], "stop": [],
                        "dialog to its key": []}
        screen = probe.screen()
        self.first_run_record = {
            u: build_settings((ox, oy, ox + screen["width"], oy + screen["height"] // 2),
                              font=default_font(default_font_height(screen["dpi"])))
            for u, (ox, oy) in FIRST_RUN_OFFSET.items()}

    def where(self, what):
        return f"kill {self.kills + 1} ({what}; HORIX_KILL_SEED={SEED})"

    def kill(self, run, watch, kind, anchor, written):
        """Kills the run: once `written()` holds while the span is being
        measured, else at a random delay after `anchor` or after the first
        change, one or the other at random."""
        span = self.spans[kind]
        if len(span.last) < MEASURING:
            wait_until(written, 60, f"{self.where(kind)}: every write")
            run.kill()
        elif self.rng.random() < 0.5:
            run.kill(anchor + span.delay(self.rng))
        else:
            delay = span.delay_after_first_change(self.rng)
            first = watch.wait_for(lambda e: e.name in DATA_FILES + [TEMPORARY]
                                   and e.mask & CHANGES, 60)
            assert first, f"{self.where(kind)}: no file changed within 60 s"
            run.kill(first.at + delay)

    def changes(self, watch, anchor):
        """The moments (after `anchor`) of the changes to the data files.
        A close is no change: Wine's server closes what a killed process
        held open, after the kill."""
        return [e.at - anchor for e in watch.events()
                if e.name in DATA_FILES + [TEMPORARY] and e.mask & CHANGES]

    # The next start ------------------------------------------------------
    def next_start(self, what):
        """Starts the exe on the files as they are; four windows and no
        report box."""
        began = time.monotonic()
        run = self.horix.run(self.folder).start()
        try:
            run.wait_started(timeout=START_SECONDS)
        except AssertionError as e:
            raise AssertionError(f"the start after {what}: {e}") from None
        boxes = run.message_boxes()
        assert not boxes, f"the start after {what} reported {boxes}"
        run.assert_no_message_box(during=0.5)
        self.seconds["next start"].append(time.monotonic() - began)
        return run

    # A first run -------------------------------------------------------------
    def first_run(self):
        what = self.where("a first run")
        for name in DATA_FILES + [TEMPORARY]:
            if os.path.exists(os.path.join(self.folder, name)):
                os.remove(os.path.join(self.folder, name))
        span = self.spans["first run"]
        run = self.horix.run(self.folder)
        began = time.monotonic()
        with FolderWatch(self.folder) as watch:
            earliest = datetime.datetime.now().replace(microsecond=0)
            run.launch()
            run.linux_pid()
            anchor = time.monotonic()

            def written():
                names = {e.name for e in watch.events() if e.mask & (MODIFY | MOVED_TO)}
                return names >= set(DATA_FILES)
            self.kill(run, watch, "first run", anchor, written)
            latest = datetime.datetime.now()
        self.seconds["first run to its kill"].append(time.monotonic() - began)
        left = files(self.folder)

        target = left["T.dat"]
        if target is not None:
            text = target.decode("ascii", errors="replace")
            try:
                moment = parse_target(text) - datetime.timedelta(days=3)
            except (AssertionError, ValueError):
                raise AssertionError(f"{what}: T.dat holds {target!r}, no target") from None
            assert text == target_text(moment + datetime.timedelta(days=3)), \
                f"{what}: T.dat holds {target!r}, not in the form Horix writes"
            assert earliest <= moment <= latest, \
                f"{what}: T.dat holds {text}, not now plus three days ({earliest}..{latest})"
        for unit in UNITS:
            data = left[SETTINGS_FILE[unit]]
            if data is not None and len(data) < SETTINGS_SIZE:
                self.half_made += 1
                continue
            assert data is None or data == self.first_run_record[unit], \
                f"{what}: {SETTINGS_FILE[unit]} holds {data!r}, not the first-run record " \
                f"{self.first_run_record[unit]!r}"

        whole = target is not None and left[TEMPORARY] is None and all(
            left[SETTINGS_FILE[u]] == self.first_run_record[u] for u in UNITS)
        seen = self.changes(watch, anchor)
        span.note(seen, whole)
        self.count("first run", seen, whole)
        run = self.next_start(what)
        began = time.monotonic()
        run.stop()
        self.seconds["stop"].append(time.monotonic() - began)

    # A confirmed dialog ------------------------------------------------------
    def seed(self):
        """The folder as a user left it: a target, and each window in a row
        of its own, red."""
        screen = self.probe.screen()
        font = default_font(default_font_height(screen["dpi"]))
        for name in DATA_FILES + [TEMPORARY]:
            if os.path.exists(os.path.join(self.folder, name)):
                os.remove(os.path.join(self.folder, name))
        run = self.horix.seeded(FIRST_TARGET, {
            u: build_settings((x, y, x + 100, y + 50), RED, font) for u, (x, y) in PLACES.items()})
        run.start().wait_started(timeout=START_SECONDS)
        return run

    def dialog(self, run):
        """Confirms a new date and colour on a window and kills the exe a
        random delay after the key; returns the next start."""
        unit = UNITS[self.rng.randrange(len(UNITS))]
        what = self.where(f"a dialog of {unit} confirmed")
        before = files(self.folder)
        old = parse_settings(before[SETTINGS_FILE[unit]])
        old_target = parse_target(before["T.dat"].decode("ascii"))
        colour = GREEN if old.colour == BLUE else BLUE
        span = self.spans["dialog"]

        began = time.monotonic()
        dialog = open_settings(run, self.desktop, unit)
        dialog.choose_basic_colour(COLOUR_CELL[colour])
        date = dialog.step_picker(DATE_PICKER, self.rng.choice(["Up", "Down"]))
        new_text = target_text(datetime.datetime.combine(date.date(), old_target.time()))
        new_tail = build_settings(old.rect, colour, old.font)[16:]
        self.seconds["dialog to its key"].append(time.monotonic() - began)
        with FolderWatch(self.folder) as watch:
            # The moment the key starts: the writes follow within a few
            # milliseconds, often before xdotool has ended, so the kill may
            # not wait for it.
            anchor = time.monotonic()
            pressing = dialog.start_key("Return")  # Enter on a picker is OK

            def written():
                return {e.name for e in watch.events() if e.mask & (MODIFY | MOVED_TO)} \
                    >= {"T.dat", SETTINGS_FILE[unit]}
            try:
                self.kill(run, watch, "dialog", anchor, written)
            finally:
                pressing.wait(timeout=30)
        left = files(self.folder)

        assert left["T.dat"] in (before["T.dat"], new_text.encode("ascii")), \
            f"{what}: T.dat holds {left['T.dat']!r}, neither the old {before['T.dat']!r} " \
            f"nor the new {new_text!r}"
        data = left[SETTINGS_FILE[unit]]
        renewed = (data is not None and len(data) == SETTINGS_SIZE and data[16:] == new_tail
                   and parse_settings(data).rect.top_left == old.rect.top_left)
        assert data == before[SETTINGS_FILE[unit]] or renewed, \
            f"{what}: {SETTINGS_FILE[unit]} holds {data!r}, neither its old bytes " \
            f"{before[SETTINGS_FILE[unit]]!r} nor the new colour {colour:#08x} at the same " \
            "place in the same font"
        others = [n for n in DATA_FILES if n not in ("T.dat", SETTINGS_FILE[unit])
                  and left[n] != before[n]]
        assert not others, f"{what}: {others} changed"

        whole = left["T.dat"] == new_text.encode("ascii") and renewed \
            and left[TEMPORARY] is None
        seen = self.changes(watch, anchor)
        span.note(seen, whole)
        if left[TEMPORARY] is not None and before[TEMPORARY] is None:
            self.leftover_temporary += 1
        self.count("dialog", seen, whole)
        return self.next_start(what)

    def count(self, kind, seen, whole):
        landed = 0 if not seen else 2 if whole else 1
        self.counts[kind][landed] += 1
        self.kills += 1
        print(f"kill {self.kills}: {kind}, "
              f"{['before the first change', 'mid-write', 'after the last'][landed]}",
              flush=True)

    def report(self, seconds):
        lines = [f"{self.kills} kills in {seconds:.0f} s (HORIX_KILL_SEED={SEED})"]
        for kind, (before, mid, after) in self.counts.items():
            lines.append(f"  {kind}: {before + mid + after} kills: {before} before the first "
                         f"change, {mid} mid-write, {after} after the last")
        lines.append(f"  T.dat.tmp left by a kill: {self.leftover_temporary}; settings files "
                     f"left half-made by a first run: {self.half_made}")
        for span in self.spans.values():
            lines.append("  " + span.describe())
        lines.append("  seconds: " + "; ".join(
            f"{name} {statistics.mean(values):.1f} (mean of {len(values)})"
            for name, values in self.seconds.items() if values))
        return "\n".join(lines)


def test_a_kill_during_a_write_loses_nothing_and_the_next_start_is_clean(
        horix, desktop, probe):
    print(f"HORIX_KILL_SEED={SEED}, {KILLS} kills")
    test = KillTest(horix, desktop, probe)
    began = time.monotonic()
    try:
        # The kinds in turn, BLOCK kills at a time, so that a long run
        # stopped early has hit both.
        first_runs = KILLS // 2
        while test.kills < KILLS:
            for _ in range(min(BLOCK, first_runs)):
                test.first_run()
                first_runs -= 1
            dialogs = min(BLOCK, KILLS - test.kills - first_runs)
            if dialogs:
                run = test.seed()
                for _ in range(dialogs):
                    run = test.dialog(run)
                run.stop()
    finally:
        report = test.report(time.monotonic() - began)
        print(report)
        if REPORT:
            with open(REPORT, "w") as f:
                f.write(report + "\n")
