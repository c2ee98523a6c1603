"""Hostile files, clock and folder. Whatever lies next to the program (a
T.dat or a settings file that is cut short, too long, random bytes, a
folder, in use by another program, read-only, deleted while the program
runs; a stored rectangle far off the screen or of negative size; a stored
font with no face name, an endless one or an absurd height), whatever the
clock says (before 1970) and whether the folder can be written: the
program starts, four numbers come up and are drawn, the seconds tick, every
window closes with Escape and the process ends with exit code 0. Messages
come only where a failure is meant to be reported, and no file the user
did not change is written: every byte next to the program is compared
before and after.

Settings the program cannot use are replaced by the defaults in memory,
part by part, and the file is left as it is: a record cut short gives the
defaults (the window comes up at the top-left corner of the screen), while
a whole record keeps its colour and whichever of its top-left corner, its
size and its font can be used. A usable record is used as it stands, off
the screen included."""
import datetime
import os
import random
from typing import NamedTuple, Optional

import pytest

from harness.clock import faketime_env
from harness.file_holder import FileHolder
from harness.ink import ink
from harness.probe_client import Rect
from harness.records import (FIRST_RUN_OFFSET, SAVE_FAILED_TEXT, SETTINGS_FILE, SETTINGS_SIZE,
                             UNITS, build_settings, default_font, default_font_height,
                             parse_settings, parse_target, seed_file, target_text)
from harness.spawn import wine_path
from harness.waiting import wait_until

INT32_MIN = -2**31
INT32_MAX = 2**31 - 1
DEFAULTS = (0, 0)  # where a window with unusable settings comes up
# Stored rectangles are taller than half the screen, the size a window has
# before its first drawing: a window that shrank has drawn its number.
STORED_HEIGHT = 700
ACCESS_DENIED = "拒绝访问"

# Kinds of file that are not bytes the test writes.
MISSING = "not there"
DIRECTORY = "a folder in its place"
LOCKED = "in use by another program"
READ_ONLY = "read-only"


def random_bytes(seed, size):
    return random.Random(seed).randbytes(size)


def record(corner, height=STORED_HEIGHT, width=300, font=None):
    left, top = corner
    return build_settings((left, top, left + width, top + height),
                          font=font or default_font(-53))


def font_with(**fields):
    return default_font(-53)._replace(**fields)


def face(text):
    return text.encode("utf-16-le").ljust(64, b"\0")[:64]


class SettingsCase(NamedTuple):
    """A settings file as the user left it, where its window comes up (the
    stored corner, DEFAULTS, or "stored" for a good record) and the size it
    has until it first draws: "stored", or "default" (half the screen)."""
    content: object  # bytes, or None (a good record), DIRECTORY, LOCKED or READ_ONLY
    place: object
    size: Optional[str] = None  # None: "default" at DEFAULTS, else "stored"

    def initial_size(self):
        return self.size or ("default" if self.place == DEFAULTS else "stored")


SETTINGS_CASES = {
    "empty": SettingsCase(b"", DEFAULTS),
    "truncated": SettingsCase(record((640, 300))[:50], DEFAULTS),
    "one-byte-short": SettingsCase(record((640, 300))[:SETTINGS_SIZE - 1], DEFAULTS),
    # Only the first 112 bytes count; the rest stays as it was.
    "oversized": SettingsCase(record((620, 250)) + random_bytes(1, 4000), (620, 250)),
    "garbage": SettingsCase(random_bytes(2, SETTINGS_SIZE), DEFAULTS),
    "long-garbage": SettingsCase(random_bytes(3, 70000), DEFAULTS),
    # Corner (0, 0), size 0 x 0, black, a font the system makes up: all usable.
    "zeros": SettingsCase(bytes(SETTINGS_SIZE), DEFAULTS, "stored"),
    "off-screen-far": SettingsCase(record((30000, 30000)), (30000, 30000)),
    "off-screen-negative": SettingsCase(record((-32000, -20000)), (-32000, -20000)),
    # A size that cannot be used leaves the stored corner.
    "negative-size": SettingsCase(build_settings((600, 400, 300, 100)), (600, 400), "default"),
    # 4 GiB of image at the stored size: not a size a window can have.
    "huge-size": SettingsCase(build_settings((150, 600, 150 + 32767, 600 + 32767)), (150, 600),
                              "default"),
    "largest-area": SettingsCase(build_settings((150, 600, 150 + 8192, 600 + 8192)), (150, 600)),
    "largest-font": SettingsCase(
        record((0, 800), font=font_with(height=-4096, width=4096)), (0, 800)),
    "extreme-coordinates": SettingsCase(
        build_settings((INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)), DEFAULTS),
    # The system chooses a face, as for a name it does not know.
    "empty-face": SettingsCase(record((640, 300), font=font_with(face_units=bytes(64))),
                               (640, 300)),
    # A font that cannot be used falls back to the default font alone.
    "unterminated-face": SettingsCase(
        record((640, 300), font=font_with(face_units=face("W" * 32))), (640, 300)),
    "height-int-min": SettingsCase(record((640, 300), font=font_with(height=INT32_MIN)),
                                   (640, 300)),
    "height-int-max": SettingsCase(record((640, 300), font=font_with(height=INT32_MAX)),
                                   (640, 300)),
    "height-huge": SettingsCase(record((640, 300), font=font_with(height=-100000)), (640, 300)),
    "weight-negative": SettingsCase(record((640, 300), font=font_with(weight=-700)),
                                    (640, 300)),
    "weight-beyond-1000": SettingsCase(record((640, 300), font=font_with(weight=1001)),
                                       (640, 300)),
    # A font that is odd but can be made: the system picks a face for it.
    "unknown-face-tiny": SettingsCase(
        record((700, 200), font=font_with(height=-1, face_units=face("NoSuchFace"))), (700, 200)),
    "good": SettingsCase(None, "stored"),  # a record as the program writes it
    DIRECTORY: SettingsCase(DIRECTORY, DEFAULTS),
    LOCKED: SettingsCase(LOCKED, DEFAULTS),
    READ_ONLY: SettingsCase(READ_ONLY, "stored"),
}

# T.dat as the user left it. None: no word at start-up; otherwise the kind
# of the start-up report (the program's message, then the file error's own
# report naming T.dat). A T.dat that is there but cannot be read (a folder
# of that name, a file another program holds sharing nothing) is never
# written over: the default target stands in for it in memory, silently.
TARGET_CASES = {
    "empty": (b"", None),
    "truncated": (b"2031-5-6-7:", None),
    "oversized": (b"2031-5-6-7:8:9\r\n" + random_bytes(4, 1 << 20), None),
    "garbage": (random_bytes(5, 4096), None),
    "utf-16": ("2031-5-6-7:8:9".encode("utf-16"), None),
    "huge-numbers": (b"99999999999999999999-99999999999-1-1:1:1", None),
    "valid": (b"2031-5-6-7:8:9", None),
    READ_ONLY: (READ_ONLY, None),
    DIRECTORY: (DIRECTORY, None),
    LOCKED: (LOCKED, None),
    # A first run in a folder that takes no new file: T.dat cannot be made.
    MISSING: (MISSING, ACCESS_DENIED),
}


class Scenario(NamedTuple):
    target: str  # a key of TARGET_CASES
    settings: dict  # unit -> a key of SETTINGS_CASES; other units get a good record
    folder_read_only: bool = False


# Every case once at least; the seconds window always stays on the screen
# so that its ticking can be seen.
SCENARIOS = [
    Scenario("empty", {"Seconds": "empty", "Minutes": "oversized",
                       "Hours": "off-screen-far", "Days": "negative-size"}),
    Scenario("truncated", {"Seconds": "truncated", "Minutes": "zeros",
                           "Hours": "huge-size", "Days": "off-screen-negative"}),
    Scenario("oversized", {"Seconds": "one-byte-short", "Minutes": "extreme-coordinates",
                           "Hours": "empty-face", "Days": "unknown-face-tiny"}),
    Scenario("garbage", {"Seconds": "garbage", "Minutes": "unterminated-face",
                         "Hours": "height-int-min", "Days": "height-int-max"}),
    Scenario("utf-16", {"Seconds": "long-garbage", "Minutes": "height-huge",
                        "Hours": "weight-negative", "Days": "largest-font"}),
    Scenario("huge-numbers", {"Seconds": "oversized", "Minutes": "weight-beyond-1000",
                              "Hours": "largest-area", "Days": "garbage"},
             folder_read_only=True),
    Scenario(READ_ONLY, {"Seconds": READ_ONLY, "Minutes": READ_ONLY, "Hours": DIRECTORY,
                         "Days": LOCKED}),
    Scenario(DIRECTORY, {"Seconds": DIRECTORY, "Days": READ_ONLY}),
    Scenario(LOCKED, {"Seconds": LOCKED, "Minutes": LOCKED, "Hours": "empty"}),
    Scenario("valid", {}, folder_read_only=True),
    Scenario(MISSING, {"Minutes": "truncated"}, folder_read_only=True),
]


def scenario_id(s):
    parts = [f"T.dat-{s.target}"] + [f"{SETTINGS_FILE[u][:-4]}-{c}" for u, c in s.settings.items()]
    if s.folder_read_only:
        parts.append("read-only-folder")
    return "+".join(parts).replace(" ", "-")


# Files ---------------------------------------------------------------------

def good_place(unit):
    ox, oy = FIRST_RUN_OFFSET[unit]
    return (ox, oy + 50)


def folder_snapshot(folder):
    """Every entry next to the program but the program itself: its bytes,
    or the listing of a folder."""
    snap = {}
    for name in sorted(os.listdir(folder)):
        if name == "Horix.exe":
            continue
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            snap[name] = ("folder", tuple(sorted(os.listdir(path))))
        else:
            with open(path, "rb") as f:
                snap[name] = f.read()
    return snap


def describe_difference(before, after):
    changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))
    return f"changed next to the program: {changed}"


class Prepared(NamedTuple):
    run: object
    # Per window: where it comes up and the size it has until it first
    # draws (the stored size, or half the screen with the defaults).
    windows: list
    holder: Optional[FileHolder]


def make_folder(path):
    os.mkdir(path)
    seed_file(path, "keep.txt", b"the user's own")


def stored_size(data):
    rect = parse_settings(data).rect
    return (rect.width, rect.height)


def prepare(horix, scenario, screen, name="Horix"):
    """A folder with the program and the files of `scenario`. A file in use
    or read-only holds a good record or target."""
    run = horix.run(horix.folder(name)).install()
    font = default_font(default_font_height(screen["dpi"]))
    default_size = (screen["width"], screen["height"] // 2)
    to_hold, to_protect, windows = [], [], []

    def put(path, kind_or_bytes, good):
        if kind_or_bytes == MISSING:
            return
        if kind_or_bytes == DIRECTORY:
            make_folder(path)
            return
        seed_file(run.folder, os.path.basename(path),
                  good if kind_or_bytes in (None, LOCKED, READ_ONLY) else kind_or_bytes)
        if kind_or_bytes == LOCKED:
            to_hold.append(path)
        if kind_or_bytes == READ_ONLY:
            to_protect.append(path)

    put(run.path("T.dat"), TARGET_CASES[scenario.target][0], b"2031-5-6-7:8:9")
    for unit in UNITS:
        good = record(good_place(unit), font=font)
        case = SETTINGS_CASES[scenario.settings.get(unit, "good")]
        put(run.settings_path(unit), case.content, good)
        if case.place == "stored":
            windows.append((good_place(unit), stored_size(good)))
        elif case.initial_size() == "default":
            windows.append((case.place, default_size))
        else:
            windows.append((case.place, stored_size(case.content)))

    for path in to_protect:
        os.chmod(path, 0o444)
    if scenario.folder_read_only:
        os.chmod(run.folder, 0o555)
    holder = FileHolder(*to_hold) if to_hold else None
    return Prepared(run, windows, holder)


# The program's side ------------------------------------------------------------

def dismiss_startup_report(run, kind):
    """The failure report for T.dat at start-up: the program's message,
    then the file error's own report naming T.dat, both with no owner and
    before any number window."""
    first = run.wait_message_box(timeout=30)
    assert first.text == SAVE_FAILED_TEXT, first
    assert first.window.owner == 0 and run.display_windows() == []
    run.dismiss(first)
    second = run.wait_message_box()
    assert wine_path(run.path("T.dat")).lower() in second.text.lower(), second
    assert kind in second.text, second
    assert second.window.owner == 0 and run.display_windows() == []
    run.dismiss(second)


def wait_up(run, expected, timeout=20):
    """Four number windows, each at its expected corner, and each of which
    has drawn its number: its size is no longer the one it came up with."""
    run.wait_display_windows(4, timeout=30)

    def drawn():
        left = run.display_windows()
        for corner, size in expected:
            match = next((w for w in left if w.rect.top_left == corner
                          and (w.rect.width, w.rect.height) != size), None)
            if match is None:
                return False
            left.remove(match)
        return not left
    try:
        wait_until(drawn, timeout, "every window to draw its number")
    except AssertionError:
        raise AssertionError(f"expected windows at {sorted(expected)}, drawn; found "
                             f"{sorted(w.rect for w in run.display_windows())}") from None


def on_screen(rect, screen):
    return rect.right > 0 and rect.bottom > 0 and rect.left < screen["width"] \
        and rect.top < screen["height"]


def visible_area(run, screen):
    rects = [w.rect for w in run.display_windows() if on_screen(w.rect, screen)]
    assert rects, "no number window on the screen"
    return Rect(max(0, min(r.left for r in rects)), max(0, min(r.top for r in rects)),
                min(screen["width"], max(r.right for r in rects)),
                min(screen["height"], max(r.bottom for r in rects)))


def assert_numbers_tick(run, desktop, screen, timeout=4.0):
    """The digits on the screen change within a few seconds: the seconds
    window ticks."""
    area = visible_area(run, screen)
    first = wait_until(lambda: ink(desktop.grab(area), area), 10, "digits on the screen")
    wait_until(lambda: ink(desktop.grab(area), area) not in (first, {}), timeout,
               "the seconds to change on the screen")


def clickable(rect, screen):
    """Whether a user can surely hit the digits of a window there: wholly
    on the screen, and not drawn in a font a few pixels high (a font one
    pixel high may leave no ink at all)."""
    return rect.width >= 8 and rect.height >= 8 and rect.left >= 0 and rect.top >= 0 and rect.right <= screen["width"] \
        and rect.bottom <= screen["height"]


def close_all_with_escape(run, desktop, screen):
    """Closes every number window with the Escape key: a middle click on a
    digit gives a window the keyboard focus (a left click would save its
    settings file; the middle button does nothing else), and Escape closes
    it. Where numbers overlap, the click goes to the one on top, and that
    one closes. A window that cannot be clicked for sure (placed partly or
    wholly off the screen by its file, or drawn in a tiny font) gets a
    close request, as from the taskbar. The process then ends with exit
    code 0."""
    while True:
        windows = run.display_windows()
        if not windows:
            break
        window = next((w for w in windows if clickable(w.rect, screen)), None)
        if window is None:
            window = windows[0]
            run.probe.post_close(window.hwnd)
        else:
            window = run.focus_by_click(window.hwnd, or_the_one_above=True)
            desktop.key("Escape")
        # Under Wine 8 with no window manager the window is hidden at once
        # but destroyed only two seconds later (Wine 10: under 0.2 s).
        wait_until(lambda: run.probe.window(window.hwnd) is None, 10,
                   f"window {window.hwnd} to close")
    assert run.wait_exit(timeout=10) == 0


# Tests ---------------------------------------------------------------------------

@pytest.mark.parametrize("scenario", SCENARIOS, ids=scenario_id)
def test_hostile_files_start_tick_close_and_stay_as_they_were(horix, desktop, probe, scenario):
    screen = probe.screen()
    prepared = prepare(horix, scenario, screen)
    run = prepared.run
    before = folder_snapshot(run.folder)
    try:
        run.start()
        report = TARGET_CASES[scenario.target][1]
        if report:
            dismiss_startup_report(run, report)
        wait_up(run, prepared.windows)
        run.assert_no_message_box(during=1.0)
        assert_numbers_tick(run, desktop, screen)
        run.assert_no_message_box(during=0.2)
        assert folder_snapshot(run.folder) == before, describe_difference(
            before, folder_snapshot(run.folder))

        close_all_with_escape(run, desktop, screen)
    finally:
        if prepared.holder:
            prepared.holder.release()
    # Closing writes nothing either, and no temporary file is left behind.
    after = folder_snapshot(run.folder)
    assert after == before, describe_difference(before, after)


def test_files_deleted_while_running_are_not_written_back_until_the_next_start(
        horix, desktop, probe):
    screen = probe.screen()
    prepared = prepare(horix, Scenario("valid", {}), screen)
    run = prepared.run
    run.start()
    wait_up(run, prepared.windows)
    for name in ["T.dat"] + [SETTINGS_FILE[u] for u in UNITS]:
        os.remove(run.path(name))

    # Nothing reads or writes them while the numbers only tick.
    assert_numbers_tick(run, desktop, screen)
    run.assert_no_message_box(during=1.0)
    assert folder_snapshot(run.folder) == {}
    close_all_with_escape(run, desktop, screen)
    assert folder_snapshot(run.folder) == {}

    # The next start is a first run: now plus three days, and every window
    # at its first-run place with a new file.
    started = datetime.datetime.now().replace(microsecond=0)
    again = horix.start(folder=run.folder)
    target = parse_target(again.target_text())
    assert again.target_text() == target_text(target)
    assert started + datetime.timedelta(days=3) <= target \
        <= datetime.datetime.now() + datetime.timedelta(days=3)
    assert sorted(again.unit_hwnd) == sorted(UNITS)
    for unit in UNITS:
        assert again.window(unit).rect.top_left == FIRST_RUN_OFFSET[unit], unit
        assert len(again.read_bytes(SETTINGS_FILE[unit])) == SETTINGS_SIZE


# The clock before 1970 --------------------------------------------------------

# Wine reads the wall clock of the Linux side, and libfaketime preloaded
# into the program sets it back; Wine's own server keeps the real time
# (the probe started it). Only the wall clock moves: monotonic time, on
# which Wine's waits and timers run, stays real.
CLOCK_BEFORE_1970 = "@1969-12-31 12:00:00"


def test_clock_before_1970_counts_from_the_earliest_moment_and_still_runs(
        horix, desktop, probe):
    screen = probe.screen()
    run = horix.start(extra_env=faketime_env(FAKETIME=CLOCK_BEFORE_1970))
    # A clock before 1970 has no local time: now is the earliest moment,
    # 30 December 1899 00:00, and the first-run target three days later.
    # That T.dat also shows that the program really saw the clock set back.
    assert run.target_text() == "1900-1-2-0:0:0"
    run.assert_no_message_box(during=0.5)

    # Now stands still, so the numbers do too: 3 days, 00:00:00. The hours,
    # minutes and seconds show the same picture; the days another.
    for unit in UNITS:
        run.digit_point(unit)
    shot = desktop.screenshot("before-1970")
    pictures = {}
    for unit in UNITS:
        rect = run.window(unit).rect
        pictures[unit] = frozenset((x - rect.left, y - rect.top, rgb)
                                   for (x, y), rgb in ink(shot, rect).items())
        assert pictures[unit], f"{unit}: nothing drawn, see {shot.path}"
    assert pictures["Seconds"] == pictures["Minutes"] == pictures["Hours"], shot.path
    assert pictures["Days"] != pictures["Seconds"], shot.path
    run.assert_no_message_box(during=1.2)
    later = desktop.grab()
    assert all(ink(later, run.window(u).rect) == ink(shot, run.window(u).rect) for u in UNITS)

    close_all_with_escape(run, desktop, screen)
