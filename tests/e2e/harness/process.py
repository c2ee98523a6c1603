"""One run of the real Horix.exe under Wine: started from its own folder,
watched through the probe, driven through the desktop, and always ended."""
import contextlib
import os
import shutil
import signal
import subprocess
import time

import pe_image
from wine_deviations import (CLICK_ONLY_ACTIVATES, CLOSED_WINDOW_LINGERS, DPI_SCALED_ON_SCREEN,
                             KEYS_UNDER_THE_POINTER, POINTER_PARK, START_EXE_LISTED_AS_THE_EXE)

from . import process_cost
from .constants import MESSAGE_TEXT_ID, WS_EX_LAYERED
from .ink import wait_for_digits
from .number_reader import NumberReader, Style, image_of
from .probe_client import ProbeError
from .records import SETTINGS_FILE, SETTINGS_SIZE, UNITS, parse_settings
from .spawn import spawn, wine_path
from .waiting import hold, wait_until

# Every run started in this session, as (exe, its PE machine, whether its
# process ran as a WoW64 process: 1, 0 or -1 when unknown).
STARTED = []

# How many times an input on a digit is made again where the number
# changed between the look and the input (the seconds change every second,
# so two changes in a row are rare; five in a row never come).
DIGIT_TRIES = 5


class MessageBox:
    def __init__(self, window, text, button):
        self.window = window
        self.text = text
        self.button = button  # the OK button control

    def __repr__(self):
        return f"MessageBox({self.window.caption!r}: {self.text!r}, owner={self.window.owner})"


class HorixRun:
    def __init__(self, probe, desktop, folder, exe_source, log_dir, extra_env=None,
                 max_file_bytes=None):
        self.probe = probe
        self.desktop = desktop
        self.folder = folder
        self.exe = os.path.join(folder, "Horix.exe")
        self.exe_source = exe_source
        self.log_dir = log_dir
        self.extra_env = dict(extra_env or {})
        self.max_file_bytes = max_file_bytes  # files limited as on a full disk
        self._reader = None
        self.name = "Horix"  # the caption of its message boxes
        self.proc = None
        self.pid = None
        self.wow64 = None
        self.exit_code = None
        self.killed = False
        self.killed_on_purpose = False  # by kill(): a crash the test made
        self._linux_pid = None
        self.unit_hwnd = {}
        self.started_at = None
        # Windows process ids of other runs of the same exe that are still
        # going (a second instance in the same folder): never this run's.
        self.other_pids = set()

    # Files ---------------------------------------------------------------
    def path(self, name):
        return os.path.join(self.folder, name)

    def settings_path(self, unit):
        return self.path(SETTINGS_FILE[unit])

    def read_bytes(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def settings(self, unit):
        return parse_settings(self.read_bytes(SETTINGS_FILE[unit]))

    def target_text(self):
        return self.read_bytes("T.dat").decode("ascii")

    def files(self):
        """The names in the program's folder."""
        return sorted(os.listdir(self.folder))

    # Process -------------------------------------------------------------
    def install(self):
        """Puts a copy of the exe under test into the folder."""
        os.makedirs(self.folder, exist_ok=True)
        if not os.path.exists(self.exe):
            shutil.copy(self.exe_source, self.exe)
        return self

    def start(self):
        self.launch()
        self.pid, self.wow64 = wait_until(self._windows_pid, 30, "the Horix process to appear")
        STARTED.append((self.exe_source, pe_image.machine_name(self.exe), self.wow64))
        return self

    def launch(self):
        """Starts the program and returns at once, before its process is
        known to Windows (start() waits for that)."""
        self.install()
        self.log_path = os.path.join(self.log_dir, f"horix-{time.time():.3f}.log")
        log = open(self.log_path, "wb")
        self.started_at = time.time()
        # A run that has ended in this folder may still be listed for a
        # moment: never take its process for this one.
        self.other_pids |= {p["pid"] for p in self.probe.processes()
                            if p["path"].lower() == wine_path(self.exe).lower()}
        POINTER_PARK.use()
        self.desktop.park_pointer()
        # Started from elsewhere: the program must find its files next to
        # itself, not in the working directory.
        self.proc = spawn(self.exe, env=self.extra_env, max_file_bytes=self.max_file_bytes,
                          cwd=self.log_dir, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.exit_code = None
        self.killed = False
        self.killed_on_purpose = False
        self._linux_pid = None
        return self

    def log_tail(self, size=2000):
        """The last `size` characters of what Wine printed for the run."""
        try:
            return self.log()[-size:]
        except OSError:
            return ""

    def linux_pid(self, timeout=30):
        """The Linux process that runs the exe (Wine's loader, or
        qemu-i386 emulated), once it is there: under Wine a Windows process
        is one Linux process, all its threads included. The process started
        here runs Wine's start.exe, which starts the exe in another, and
        whose arguments name the exe too."""
        def found():
            if self.proc.poll() is not None:
                raise AssertionError(f"Horix ended with exit code {self.proc.returncode} "
                                     "before its Linux process was seen")
            return process_cost.find_process(self.exe, exclude={self.proc.pid})
        if self._linux_pid is None:
            self._linux_pid = wait_until(found, timeout, "the Linux process of Horix",
                                         interval=0.005)
        return self._linux_pid

    def kill(self, at=None):
        """SIGKILL of the Linux process that runs the exe, at the moment
        `at` (time.monotonic(); at once when None or past), as a crash
        ends a program: nothing of it runs on, no file is closed by it.
        Returns the moment of the kill; waits until Wine has seen the
        process end (start.exe, which waits for it, ends then)."""
        pid = self.linux_pid()
        if at is not None:
            time.sleep(max(0.0, at - time.monotonic()))
        os.kill(pid, signal.SIGKILL)
        moment = time.monotonic()
        self.killed_on_purpose = True
        try:
            self.exit_code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise AssertionError("Wine's start.exe still runs 30 s after Horix was killed")
        return moment

    def log(self):
        """What Wine and the program wrote to their output so far."""
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def _windows_pid(self):
        """The process that runs the exe: Wine's start.exe, which the
        Linux side starts and which waits for it, starts it. For a moment
        the process of start.exe itself may be listed under the exe's path
        too: of two, the child is the one."""
        if self.proc.poll() is not None:
            raise AssertionError(f"Horix ended at start with exit code {self.proc.returncode}")
        return self._running_pid()

    def _running_pid(self):
        want = wine_path(self.exe).lower()
        found = [p for p in self.probe.processes()
                 if p["path"].lower() == want and p["pid"] not in self.other_pids]
        parents = {p["ppid"] for p in found}
        found = [p for p in found if p["pid"] not in parents]
        return (found[0]["pid"], found[0].get("wow64", -1)) if found else None

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=15):
        try:
            self.exit_code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"Horix still running after {timeout} s")
        return self.exit_code

    def stop(self):
        """Ends the process if it still runs: WM_CLOSE to its message boxes
        and then its windows, then kill. Returns the exit code."""
        if self.proc is None:
            return None
        def ended():
            if self.proc.poll() is not None:
                return True
            try:
                windows = [w for w in self.probe.windows(self.pid) if w.visible]
            except Exception:  # the probe itself may be the thing that broke
                return "the probe failed"
            for w in sorted(windows, key=lambda w: w.caption != self.name):
                self.probe.post_close(w.hwnd)
            try:
                self.proc.wait(timeout=1.0)
            except subprocess.TimeoutExpired:
                pass
            return self.proc.poll() is not None
        try:
            wait_until(ended, 15, "Horix to end on close requests", interval=0)
        except AssertionError:
            pass  # killed below
        if self.proc.poll() is None:
            self.killed = True
            # Wine's start.exe, the process started here, does not take
            # the program with it: it is killed too (every process of this
            # folder's exe, which ends at the test's end anyway), or it
            # would live on after the test with its windows and files.
            for pid in process_cost.find_processes(self.exe, exclude={self.proc.pid}):
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
            self.proc.kill()
        self.exit_code = self.proc.wait()
        return self.exit_code

    # Windows -------------------------------------------------------------
    def windows(self):
        windows = self.probe.windows(self.pid)
        if not windows and self._repick_pid():
            windows = self.probe.windows(self.pid)
        return windows

    def _repick_pid(self):
        """Started from Linux, the exe runs in a child of Wine's start.exe,
        and for a moment start.exe's own process may be listed under the
        exe's path (seen under Wine 10, WoW64, in about one start of ten):
        when the process taken no longer runs the exe while the program
        still runs, the one that runs it now is this run's. Returns whether
        the process id changed."""
        if not self.running():
            return False
        listed = {p["pid"]: p for p in self.probe.processes()}
        if self.pid in listed and listed[self.pid]["path"].lower() == wine_path(self.exe).lower():
            return False
        found = self._running_pid()
        if not found:
            return False
        START_EXE_LISTED_AS_THE_EXE.use()
        self.pid, self.wow64 = found
        return True

    def display_windows(self):
        """The number windows that are up: visible, layered, keyed."""
        return [w for w in self.windows()
                if w.visible and w.exstyle & WS_EX_LAYERED and w.layered
                and w.layered["flags"] != 0]

    def wait_display_windows(self, count=4, timeout=30):
        def enough():
            ws = self.display_windows()
            return ws if len(ws) == count else None
        try:
            return wait_until(enough, timeout, f"{count} Horix windows of process {self.pid}")
        except AssertionError as e:
            seen = [(w.pid, w.caption, tuple(w.rect), w.visible) for w in self.probe.windows()
                    if w.pid in self.other_pids | {self.pid} or w.exstyle & WS_EX_LAYERED]
            processes = [p for p in self.probe.processes()
                         if p["pid"] in self.other_pids | {self.pid}
                         or p["path"].lower() == wine_path(self.exe).lower()]
            raise AssertionError(f"{e}; windows seen: {seen}; processes: {processes}") from None

    def wait_started(self, timeout=30):
        """Waits for four windows and for their first drawing, and learns
        which window shows which unit: each window starts at the top-left
        corner stored in its own settings file."""
        windows = self.wait_display_windows(4, timeout)
        self.wait_drawn(timeout)
        self.unit_hwnd = self.match_units(windows)
        return self

    def wait_drawn(self, timeout=10):
        """The first tick shrinks every window to its text: none is left at
        half the screen's height."""
        half = self.probe.screen()["height"] // 2
        return wait_until(lambda: all(w.rect.height < half for w in self.display_windows()),
                          timeout, "the first drawing of every window")

    def match_units(self, windows):
        by_corner = {w.rect.top_left: w.hwnd for w in windows}
        found = {}
        for unit in UNITS:
            try:
                data = self.read_bytes(SETTINGS_FILE[unit])
            except OSError:
                continue
            if len(data) < SETTINGS_SIZE:
                continue
            corner = parse_settings(data).rect.top_left
            if corner in by_corner:
                found[unit] = by_corner[corner]
        return found

    def window(self, unit):
        """The window of `unit` now, or None once it has closed."""
        return self.probe.window(self.unit_hwnd[unit])

    # Message boxes -------------------------------------------------------
    def message_boxes(self):
        boxes = []
        for w in self.windows():
            if not w.visible or w.caption != self.name or w.exstyle & WS_EX_LAYERED:
                continue
            text = self.probe.control(w.hwnd, MESSAGE_TEXT_ID)
            try:
                buttons = [c for c in self.probe.controls(w.hwnd)
                           if c.cls.lower() == "button" and c.visible]
            except ProbeError:
                continue  # closed since the list was taken
            if text is None or not buttons:
                continue  # still being built
            boxes.append(MessageBox(w, text.text, buttons[0]))
        return boxes

    def wait_message_box(self, timeout=10):
        boxes = wait_until(self.message_boxes, timeout, "a Horix message box")
        assert len(boxes) == 1, f"expected one message box, found {boxes}"
        return boxes[0]

    def dismiss(self, box, timeout=10):
        """Clicks the box's OK button with the real mouse; waits until the
        box has gone."""
        def still_up():
            return [b for b in self.message_boxes() if b.window.hwnd == box.window.hwnd]
        self.dismiss_shown([box], still_up, timeout)
        wait_until(lambda: self.probe.window(box.window.hwnd) is None, timeout,
                   f"{box} to close")

    def point_at_boxes(self, boxes, now, timeout=5):
        """Moves the pointer to the OK button of the first of `boxes` and
        returns the box that X shows there, one of `now()` (the boxes up
        now, topmost first). Boxes come up in one place, and under Wine
        with no window manager a box that has just closed stays on the X
        screen for a while (about two seconds under Wine 8, under 0.2 s
        under Wine 10), taking the clicks meant for the one beneath: wait
        until a box that is up is really under the pointer."""
        self.desktop.move(*boxes[0].button.rect.centre)
        if not all(b.window.x11 for b in boxes):
            return boxes[0]

        def shown():
            under = self.desktop.window_under_pointer()
            return next((b for b in now() if b.window.x11 == under), None)
        if shown() is None:
            CLOSED_WINDOW_LINGERS.use()
        return wait_until(shown, timeout, f"one of {boxes} under the pointer")

    def dismiss_shown(self, boxes, now, timeout=10):
        """Clicks OK on whichever box X shows at the OK button of the first
        of `boxes` until that box has closed; returns it. `now()` gives the
        boxes up now. Under Wine with no window manager the first click on
        a box of a thread that is not in the foreground may only activate
        it, so the click is repeated."""
        shown = self.point_at_boxes(boxes, now)

        def closed():
            return shown.window.hwnd not in {b.window.hwnd for b in now()}

        def clicked_away():
            self.desktop.click_here()
            try:
                return wait_until(closed, 2, f"{shown} to close")
            except AssertionError:
                if closed():
                    return True
            CLICK_ONLY_ACTIVATES.use()
            self.point_at_boxes([shown], lambda: [b for b in now()
                                                  if b.window.hwnd == shown.window.hwnd])
            return False
        wait_until(clicked_away, timeout, f"{shown} to close under clicks on OK", interval=0)
        return shown

    def answer_every_box(self, settled, timeout=60):
        """Closes each message box with a close request as it comes up, the
        topmost first, until `settled(seen)` holds with no box up, `seen`
        being the boxes seen so far as below; returns the
        (owner, text) of every box seen, in the order they came up. Boxes
        of different threads may be up together, all in one place; under
        Wine 8 with no window manager a window's next box comes up two
        seconds after its last one closed, the same two seconds a closed
        box stays on the X screen (Wine 10 is quicker), so a click would
        often land on a box in the moment it comes up, before it was seen:
        a close request goes to the box that was seen."""
        noted = {}  # box window -> (owner, text)

        def look():
            boxes = self.message_boxes()  # topmost first
            for box in boxes:
                noted.setdefault(box.window.hwnd, (box.window.owner, box.text))
            return boxes

        def done():
            boxes = look()
            if not boxes:
                return settled(list(noted.values()))
            box = boxes[0]
            self.probe.post_close(box.window.hwnd)
            wait_until(lambda: box.window.hwnd not in {b.window.hwnd for b in look()}, 10,
                       f"{box} to close")
            return False
        try:
            wait_until(done, timeout, "the message boxes to be answered", interval=0.2)
        except AssertionError as timed_out:
            raise AssertionError(f"{timed_out}; the boxes answered so far (owner, text): "
                                 f"{list(noted.values())}; the program's windows now: "
                                 f"{self.windows()}") from None
        return list(noted.values())

    def assert_no_message_box(self, during=1.0):
        def none():
            boxes = self.message_boxes()
            assert not boxes, f"unexpected message box: {boxes}"
        hold(none, during, "no message box")

    # Input on a number window --------------------------------------------
    # Each takes a unit ("Seconds") or a window handle.
    def _hwnd(self, which):
        return self.unit_hwnd.get(which, which)

    def _live(self, which):
        window = self.probe.window(self._hwnd(which))
        assert window is not None, f"the {which} window has gone"
        return window

    def shown_rect(self, which):
        """Where X shows the window. It is where the program puts it,
        except where Wine scales a program that runs at another DPI than
        the X screen (Wine 10 does)."""
        window = self._live(which)
        shown = self.desktop.x_rect(window.x11) if window.x11 else None
        if shown and shown != window.rect:
            DPI_SCALED_ON_SCREEN.use()
        return shown or window.rect

    def digit_point(self, which, timeout=10):
        """A point inside a stroke of the digits as X shows them now, in X
        screen coordinates; waits until they are there."""
        return self._look_at_digits(which, timeout)[0]

    def _look_at_digits(self, which, timeout=10):
        """A point of the digits and the look (a Screenshot) it was found
        in."""
        return wait_for_digits(self.desktop, lambda: self.shown_rect(which),
                               f"the {which} window", timeout)

    @property
    def reader(self):
        if self._reader is None:
            self._reader = NumberReader(self.probe)
        return self._reader

    def _style(self, which):
        """How the window draws, from its settings file, or None where the
        file does not hold a whole record."""
        unit = next((u for u, h in self.unit_hwnd.items() if which in (u, h)), None)
        try:
            record = self.read_bytes(SETTINGS_FILE[unit]) if unit else b""
        except OSError:
            return None
        return Style.of_settings(record) if len(record) >= SETTINGS_SIZE else None

    def number(self, which):
        """The number the window shows on the screen now, read in the style
        its settings file holds; None where it cannot be read so."""
        value = self._number_in(which, self._look_at_digits(which)[1])
        return value if isinstance(value, int) else None

    def _number_in(self, which, shot):
        """The number a look shows (read in the window's style); where it
        cannot be read, the look's pixels, which change with the number."""
        style = self._style(which)
        if style is not None and shot.width and shot.height:
            value = self.reader.read(image_of(shot), style).value
            if value is not None:
                return value
        return (shot.left, shot.top, shot.width, shot.height, shot.rgba())

    def _on_a_digit(self, which, act, done, what, undo=None, timeout=10):
        """Does `act(point)` at a point of a digit and returns what
        `done()` gives once it is true. Where the input met the backdrop
        beneath instead, it is made again (after `undo()`) only if the
        number changed between the look and the input (the seconds do,
        every second, and the new digits may leave that point clear): a
        number that was the same before and after lets its digits be
        clicked through, and fails. Returns (what done gave, the point)."""
        for _ in range(DIGIT_TRIES):
            missed = len(self.probe.backdrop_clicks())
            point, look = self._look_at_digits(which)
            before = self._number_in(which, look)
            act(point)

            def outcome():
                if len(self.probe.backdrop_clicks()) != missed:
                    return "missed"
                return done()
            try:
                result = wait_until(outcome, timeout, what)
            except AssertionError as timed_out:
                window = self.probe.window(self._hwnd(which))
                raise AssertionError(
                    f"{timed_out}: the input at {point} (X screen), where X showed the "
                    f"window at {self.shown_rect(which) if window else None}; the window "
                    f"{window.rect if window else 'gone'} for the program, its thread's "
                    f"focus {self.probe.focus(window.tid) if window else None}, the cursor "
                    f"{self.probe.cursor()} for the probe") from None
            if result != "missed":
                return result, point
            if undo:
                undo()
            after = self._number_in(which, self._look_at_digits(which)[1])
            if after == before:
                shown = before if isinstance(before, int) else "the same picture"
                raise AssertionError(
                    f"an input on a digit of the {which} window at {point} reached the "
                    f"window beneath, though the window showed {shown} before and after "
                    f"it: the {which} window lets its digits be clicked through")
        raise AssertionError(f"the number of the {which} window changed under each of "
                             f"{DIGIT_TRIES} inputs on its digits")

    def click_digit(self, which, done, what, button=1):
        """Clicks `button` on a digit; returns what `done()` gives once it
        is true."""
        return self._on_a_digit(which, lambda p: self.desktop.click(*p, button=button),
                                done, what)[0]

    def press_digit(self, which):
        """Holds the left button down on a digit, so that the window has
        the mouse capture; returns the window as it was then and the point
        pressed (X screen coordinates)."""
        window = self._live(which)

        def press(point):
            self.desktop.move(*point)
            self.desktop.press()
        try:
            _, point = self._on_a_digit(
                which, press, lambda: self.probe.focus(window.tid)["capture"] == window.hwnd,
                f"the {which} window to take the mouse", undo=self.desktop.release)
        except BaseException:
            # A button left down would hold every later input of the run.
            self.desktop.release()
            raise
        return window, point

    def has_keyboard_focus(self, window):
        """Whether the keys typed now reach `window`: Windows gives it the
        focus and makes it the foreground window, and X gives its X window
        the focus."""
        f = self.probe.focus(window.tid)
        if f["focus"] != window.hwnd or f["foreground"] != window.hwnd:
            return False
        return not window.x11 or self.desktop.x_focus() == window.x11

    def focus_by_click(self, which, or_the_one_above=False):
        """Gives the window the keyboard focus as a user does, with a click
        on a digit, and returns the window. The middle button does nothing
        else (a left click would save the settings file). X gets its focus
        as from a window manager (Desktop.give_x_focus). Where another
        number lies over these digits, the click goes to that one, which is
        then returned `or_the_one_above`, and is an error otherwise."""
        clicked = []

        def click(point):
            self.desktop.move(*point)
            under = self.desktop.window_under_pointer()
            clicked[:] = [w for w in self.display_windows() if w.x11 == under]
            if clicked and clicked[0].hwnd != self._hwnd(which) and not or_the_one_above:
                raise AssertionError(f"window {clicked[0].hwnd} lies over the digits of "
                                     f"the {which} window")
            self.desktop.click_here(button=2)

        def focused():
            if not clicked:
                return False  # the digits changed under the pointer: a miss
            f = self.probe.focus(clicked[0].tid)
            return f["focus"] == clicked[0].hwnd and f["foreground"] == clicked[0].hwnd
        self._on_a_digit(which, click, focused, f"the {which} window to take the focus")
        window = clicked[0]
        KEYS_UNDER_THE_POINTER.use()
        self.desktop.give_x_focus(window.x11)
        wait_until(lambda: self.has_keyboard_focus(window), 10,
                   f"window {window.hwnd} to have the keyboard")
        return window

    # Drags -----------------------------------------------------------------
    def drag(self, unit, dx, dy, saves=True):
        """Grabs the window of `unit` on a digit, moves the mouse by (dx, dy)
        on the screen and lets go; waits until the window has followed the
        cursor and, when it `saves`, until its file holds the place. Returns
        the window as it was before and its move in the program's pixels
        (the same as on the screen, but where Wine scales the program's
        windows)."""
        window, (x, y) = self.press_digit(unit)
        start = self.probe.cursor()
        self.desktop.glide((x, y), (x + dx, y + dy))
        self.desktop.release()
        # Once the window has let the mouse go, it has seen every move.
        wait_until(lambda: self.probe.focus(window.tid)["capture"] != window.hwnd, 10,
                   f"the {unit} window to let the mouse go")
        cursor = self.probe.cursor()
        move = (cursor[0] - start[0], cursor[1] - start[1])
        assert move != (0, 0), "the cursor did not move"
        # The point under the cursor stays where the window was grabbed.
        assert self.window(unit).rect.top_left == (window.rect.left + move[0],
                                                   window.rect.top + move[1])
        if saves:
            target = (window.rect.left + move[0], window.rect.top + move[1])
            wait_until(lambda: self.settings(unit).rect.top_left == target, 10,
                       f"the {unit} file to hold the moved rectangle")
        return window, move
