"""Where Wine differs from Windows and a Python test, or the end-to-end
harness, takes Wine's way: one entry each, here and nowhere else. (The
Windows tests' entries are in tests/win/wine_deviations.h, the scripts' in
scripts/wine-deviations.sh.)

To mark a deviation, in one step:
  1. add its entry below, in the same form as the others:
         RENAME_OVER_HELD_FILE = Deviation(
             "rename_over_held_file",
             wine="what Wine does",
             windows="what Windows does instead",
             used_in=("tests/e2e/test_the_case.py",))
  2. at the very place where the case (or the harness) takes Wine's way,
     and only when it does:
         from wine_deviations import RENAME_OVER_HELD_FILE
         RENAME_OVER_HELD_FILE.use()
A use is counted, with the test that made it. Every pytest run ends with
the deviations it used and how often, and the tier ends with the sum over
everything it ran (tests/common/tier_rules.py, scripts/wine-deviations.sh).
A use from a file that its entry does not name fails the test that made it,
so that each deviation is taken only where its entry says.

An entry may say by how much it lets a count grow (`allows`): the leak
verdict (tests/e2e/harness/leaks.py) allows what the entries its case
names allow, and nothing else, and notes the use at that case.
"""
import collections
import os
import sys

TREE = os.path.abspath(os.path.join(os.path.dirname(__file__), os.pardir, os.pardir))
REGISTRY = "tests/common/wine_deviations.py"


class Deviation:
    def __init__(self, name, wine, windows, used_in, allows=None):
        self.name = name
        self.wine = wine
        self.windows = windows
        self.used_in = tuple(used_in)
        self.allows = allows or {}

    def use(self, times=1, depth=0):
        """Notes `times` uses at the caller's place; fails where its entry
        does not name the caller's file. A helper that takes a deviation
        for its caller (the leak verdict) names `depth`, the frames between
        the case and this call."""
        caller = sys._getframe(1 + depth)
        path = os.path.relpath(os.path.abspath(caller.f_code.co_filename), TREE)
        place = f"{path}:{caller.f_lineno}"
        test = os.environ.get("PYTEST_CURRENT_TEST", "").rsplit(" ", 1)[0] or "(no test)"
        USES[self.name][test] += times
        PLACES[self.name].add(place)
        assert path in self.used_in, (
            f"the Wine deviation {self.name} was used at {place}, which its entry in "
            f"{REGISTRY} does not name (it names {', '.join(self.used_in)})")

    def __repr__(self):
        return f"Deviation({self.name!r})"


USES = collections.defaultdict(collections.Counter)  # name: {test: uses}
PLACES = collections.defaultdict(set)  # name: {file:line}


def used():
    """[(entry, uses, tests, places)] of every deviation used so far."""
    return [(ENTRIES[name], sum(tests.values()), sorted(tests), sorted(PLACES[name]))
            for name, tests in sorted(USES.items())]


def summary():
    """What this run used, as the lines that end its output."""
    rows = used()
    if not rows:
        return ["Wine deviations used: none"]
    lines = [f"Wine deviations used: {len(rows)} (entries in {REGISTRY})"]
    for entry, uses, tests, places in rows:
        lines += [f"  {entry.name}: {uses} use{'' if uses == 1 else 's'} in {len(tests)} "
                  f"test{'' if len(tests) == 1 else 's'}, at {' '.join(places)}",
                  f"    Wine: {entry.wine}",
                  f"    Windows: {entry.windows}"]
    return lines


def record(folder):
    """Writes what this run used into a file of its own in `folder`, where
    the tier sums it (scripts/wine-deviations.sh)."""
    lines = [f"{name}\t{uses}\t{test}\t{' '.join(sorted(PLACES[name]))}\t"
             f"{ENTRIES[name].wine}\t{ENTRIES[name].windows}\n"
             for name, tests in sorted(USES.items()) for test, uses in sorted(tests.items())]
    if lines:
        with open(os.path.join(folder, f"pytest-{os.getpid()}.tsv"), "w") as f:
            f.writelines(lines)


# The entries ---------------------------------------------------------------

# What a process holds.
DC_CACHE_SURFACE = Deviation(
    "dc_cache_surface",
    wine="a cached DC (those of GetDC and BeginPaint, which windows share) goes on "
         "holding the window surface of the last window that drew through it, a bitmap "
         "and its clip region, after that window has gone, until another window takes "
         "the DC; a message box closed with no window made after it leaves that pair in "
         "every later count (a 120 s soak emulated on two cores: region 71 -> 72, bitmap "
         "90 -> 91, let go at the next dialog)",
    windows="a cached DC holds no window surface",
    used_in=("tests/e2e/test_soak.py", "tests/e2e/test_resources.py"),
    # GDI objects of Wine's handle table, by type: one bitmap, one region.
    allows={"gdi_types": {0x09: 1, 0x04: 1}})
WINDOW_SURFACES = Deviation(
    "window_surfaces",
    wine="Wine keeps each window's surface, its pixels at 32 bits, in the process's own "
         "memory, and with plain X images (the emulated route's display has no MIT-SHM) a "
         "copy for X beside it: a window that grew (a number with more digits, a larger "
         "font) commits more of the process's private memory",
    windows="a window's pixels lie in the desktop compositor's redirection surface, "
            "outside the process's private bytes",
    used_in=("tests/e2e/test_soak.py", "tests/e2e/test_resources.py"),
    # The surface and the X image, page by page, for each pixel of a window.
    allows={"bytes_per_pixel": 8})
HEAP_COMMIT_STEP = Deviation(
    "heap_commit_step",
    wine="Wine's heap commits and decommits its memory 64 KiB at a time (COMMIT_MASK "
         "0xffff in its ntdll's heap.c), so a few bytes more in use can show as 64 KiB "
         "more committed (the 120 s soak, five runs: +72 KiB of private bytes in three, "
         "+12 KiB in two, with 4 dialogs and 6 choosers)",
    windows="the heap commits its memory page by page",
    used_in=("tests/e2e/test_soak.py", "tests/e2e/test_resources.py"),
    # One step.
    allows={"bytes": 0x10000})
DIALOG_MEMORY = Deviation(
    "dialog_memory",
    wine="each modal dialog shown and closed leaves some memory of the process's committed "
         "(tests/win/wine_deviations.h, dialog_memory, where it was measured: about 50 bytes "
         "a settings dialog, up to 1.1 KiB a font chooser and 0.9 KiB a colour chooser)",
    windows="a dialog gives back what it took when it closes",
    used_in=("tests/e2e/test_soak.py",),
    # About twice what was measured, in bytes.
    allows={"dialog": 128, "chooser": 2048})
FIRST_BOX_OF_A_THREAD = Deviation(
    "first_box_of_a_thread",
    wine="a thread's first message box leaves the process holding one more event and a "
         "handle to that thread for as long as the thread lives (Wine 10; every later "
         "box on that thread adds none); the soak's warm-up shows a box on each of the "
         "four display threads before its first sample",
    windows="a message box leaves no handle behind",
    used_in=("tests/e2e/test_soak.py",))

# Files other programs hold.
RENAME_OVER_AN_OPEN_FILE = Deviation(
    "rename_over_an_open_file",
    wine="a rename over a file that another program has open is refused, whatever that "
         "program shares (tests/win/wine_deviations.h, rename_over_an_open_file): a write "
         "of T.dat that meets a holder sharing its deletion waits out the bound and "
         "reports, as on Windows before 10 version 1607",
    windows="from Windows 10 version 1607 the new T.dat takes the name while a holder that "
            "shares deletion goes on reading the old bytes, and the write succeeds",
    used_in=("tests/e2e/test_held_files.py",))

# The screen, the mouse and the keyboard, with no window manager.
CLICK_ONLY_ACTIVATES = Deviation(
    "click_only_activates",
    wine="with no window manager, the first click on a message box of a thread that is "
         "not in the foreground may only activate the box; the click is repeated",
    windows="a click on a box's OK button presses it",
    used_in=("tests/e2e/harness/process.py",))
CLOSED_WINDOW_LINGERS = Deviation(
    "closed_window_lingers",
    wine="with no window manager, a window that has closed stays on the X screen for a "
         "while (about two seconds under Wine 8, under 0.2 s under Wine 10), taking the "
         "clicks meant for what lies beneath; a click waits until X shows the window "
         "meant under the pointer",
    windows="a closed window is gone from the screen at once",
    used_in=("tests/e2e/harness/process.py", "tests/e2e/test_two_instances.py"))
KEYS_UNDER_THE_POINTER = Deviation(
    "keys_under_the_pointer",
    wine="Wine moves no X input focus, and with no window manager X keeps its focus on "
         "the pointer's root: keys go to the window under the pointer, which rests on a "
         "bare spot of the window the keys are for",
    windows="keys go to the foreground window wherever the pointer is",
    used_in=("tests/e2e/harness/dialog.py", "tests/e2e/harness/process.py"))
POINTER_PARK = Deviation(
    "pointer_park",
    wine="a window that came up under the pointer made a thread of the program load the "
         "process's first X cursor, which with Debian's libX11 now and then hung on an X "
         "error meant for another thread; the pointer waits in a corner of the screen, "
         "away from every window, as each run starts",
    windows="a window may come up under the pointer",
    used_in=("tests/e2e/harness/process.py",))
DPI_PER_PROCESS = Deviation(
    "dpi_per_process",
    wine="Wine reads the DPI as each process starts; a program started at another DPI is "
         "watched through a probe started at the same DPI, so that both see the same "
         "pixels",
    windows="one DPI holds for the whole session",
    used_in=("tests/e2e/test_dpi.py",))
DPI_SCALED_ON_SCREEN = Deviation(
    "dpi_scaled_on_screen",
    wine="Wine 10 scales the windows of a program that runs at another DPI than the X "
         "screen as X shows them; the screen is read, and the mouse goes, where X shows "
         "a window",
    windows="one DPI holds for the whole session, so a program's windows show where it "
            "puts them",
    used_in=("tests/e2e/harness/process.py",))
START_EXE_LISTED_AS_THE_EXE = Deviation(
    "start_exe_listed_as_the_exe",
    wine="a program started from Linux runs in a child of Wine's start.exe, and for a "
         "moment start.exe's own process may be listed under the program's path (Wine 10, "
         "WoW64, about one start in ten); the run takes the process that runs the exe "
         "once the one it took no longer does",
    windows="a program started is its own process from the start",
    used_in=("tests/e2e/harness/process.py",))
CHOOSER_EDITS_UNREADABLE = Deviation(
    "chooser_edits_unreadable",
    wine="the colour chooser leaves its red, green and blue boxes empty to other "
         "programs; the colour it starts on is read off its sample on the screen",
    windows="another program reads the boxes' text",
    used_in=("tests/e2e/test_settings_dialog.py",))
ENTRIES = {entry.name: entry for entry in globals().values() if isinstance(entry, Deviation)}
