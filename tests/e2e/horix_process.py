"""One run of the real Horix.exe under Wine: started from its own folder,
watched through the probe, driven through the desktop, and always ended."""
import os
import shutil
import struct
import subprocess
import time

import pytest

from probe_client import ProbeError, Rect
from records import SETTINGS_FILE, UNITS, parse_settings, SETTINGS_SIZE

# Emulated (HORIX_WINE_ROUTE=emulated: the 32-bit Wine loader under
# qemu-i386), X now and then shows none of the program's digits for a while
# after one of its windows has moved or closed, so a test cannot see or
# click them (seen in a whole run; such tests pass on their own). Native
# Wine draws them at once.
EMULATED_DRAWING_GAP = pytest.mark.xfail(
    os.environ.get("HORIX_WINE_ROUTE") == "emulated", strict=False,
    reason="under qemu-i386 X may show none of the digits for a while after a window moved or closed")

WS_EX_LAYERED = 0x00080000
IDOK = 1
MESSAGE_TEXT_ID = 0xFFFF  # the static control that holds a message box's text


PE_MACHINES = {0x014C: "i386", 0x8664: "x86-64"}

# Every run started in this session, as (exe, its PE machine, whether its
# process ran as a WoW64 process: 1, 0 or -1 when unknown).
STARTED = []


def pe_machine(path):
    """The machine a Windows exe is built for: "i386", "x86-64" or a hex
    code."""
    with open(path, "rb") as f:
        head = f.read(4096)
    (pe_offset,) = struct.unpack_from("<I", head, 0x3C)
    assert head[pe_offset:pe_offset + 4] == b"PE\0\0", f"{path} is not a PE image"
    (machine,) = struct.unpack_from("<H", head, pe_offset + 4)
    return PE_MACHINES.get(machine, hex(machine))


def wine_path(unix_path):
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def wait_until(condition, timeout, what, interval=0.05):
    """Polls `condition` until it returns something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class MessageBox:
    def __init__(self, window, text, button):
        self.window = window
        self.text = text
        self.button = button  # the OK button control

    def __repr__(self):
        return f"MessageBox({self.window.caption!r}: {self.text!r}, owner={self.window.owner})"


class HorixRun:
    def __init__(self, probe, desktop, folder, exe_source, log_dir, extra_env=None):
        self.probe = probe
        self.desktop = desktop
        self.folder = folder
        self.exe = os.path.join(folder, "Horix.exe")
        self.exe_source = exe_source
        self.log_dir = log_dir
        self.extra_env = dict(extra_env or {})
        self.name = "Horix"  # the caption of its message boxes
        self.proc = None
        self.pid = None
        self.wow64 = None
        self.exit_code = None
        self.killed = False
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

    # Process -------------------------------------------------------------
    def install(self):
        """Puts a copy of the exe under test into the folder."""
        os.makedirs(self.folder, exist_ok=True)
        if not os.path.exists(self.exe):
            shutil.copy(self.exe_source, self.exe)
        return self

    def start(self):
        self.install()
        env = dict(os.environ)
        env.update(self.extra_env)
        log = open(os.path.join(self.log_dir, f"horix-{time.time():.3f}.log"), "wb")
        self.started_at = time.time()
        # Started from elsewhere: the program must find its files next to
        # itself, not in the working directory.
        self.proc = subprocess.Popen(["wine", self.exe], cwd=self.log_dir, env=env,
                                     stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.exit_code = None
        self.killed = False
        self.pid, self.wow64 = wait_until(self._windows_pid, 30, "the Horix process to appear")
        STARTED.append((self.exe_source, pe_machine(self.exe), self.wow64))
        return self

    def _windows_pid(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"Horix ended at start with exit code {self.proc.returncode}")
        want = wine_path(self.exe).lower()
        for p in self.probe.processes():
            if p["path"].lower() == want and p["pid"] not in self.other_pids:
                return p["pid"], p.get("wow64", -1)
        return None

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
        deadline = time.monotonic() + 15
        while self.proc.poll() is None and time.monotonic() < deadline:
            try:
                windows = [w for w in self.probe.windows(self.pid) if w.visible]
            except Exception:  # the probe itself may be the thing that broke
                break
            for w in sorted(windows, key=lambda w: w.caption != self.name):
                self.probe.post_close(w.hwnd)
            try:
                self.proc.wait(timeout=1.0)
            except subprocess.TimeoutExpired:
                pass
        if self.proc.poll() is None:
            self.killed = True
            self.proc.kill()
        self.exit_code = self.proc.wait()
        return self.exit_code

    # Windows -------------------------------------------------------------
    def windows(self):
        return self.probe.windows(self.pid)

    def display_windows(self):
        """The number windows that are up: visible, layered, keyed."""
        return [w for w in self.windows()
                if w.visible and w.exstyle & WS_EX_LAYERED and w.layered
                and w.layered["flags"] != 0]

    def wait_display_windows(self, count=4, timeout=30):
        def enough():
            ws = self.display_windows()
            return ws if len(ws) == count else None
        return wait_until(enough, timeout, f"{count} Horix windows")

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
        return wait_until(shown, timeout, f"one of {boxes} under the pointer")

    def dismiss_shown(self, boxes, now, timeout=10):
        """Clicks OK on whichever box X shows at the OK button of the first
        of `boxes` until that box has closed; returns it. `now()` gives the
        boxes up now. Under Wine with no window manager the first click on
        a box of a thread that is not in the foreground may only activate
        it, so the click is repeated."""
        shown = self.point_at_boxes(boxes, now)
        deadline = time.monotonic() + timeout

        def closed():
            return shown.window.hwnd not in {b.window.hwnd for b in now()}
        while True:
            self.desktop.click_here()
            try:
                wait_until(closed, 2, f"{shown} to close")
                return shown
            except AssertionError:
                if time.monotonic() > deadline:
                    raise
            if closed():
                return shown
            self.point_at_boxes([shown], lambda: [b for b in now()
                                                  if b.window.hwnd == shown.window.hwnd])

    def assert_no_message_box(self, during=1.0):
        deadline = time.monotonic() + during
        while time.monotonic() < deadline:
            boxes = self.message_boxes()
            assert not boxes, f"unexpected message box: {boxes}"
            time.sleep(0.1)

    # Input on a number window --------------------------------------------
    def focus_window(self, hwnd, timeout=5):
        """Waits until `hwnd` has the keyboard focus, for Windows and for X."""
        w = self.probe.window(hwnd)

        def focused():
            f = self.probe.focus(w.tid)
            if f["focus"] != hwnd or f["foreground"] != hwnd:
                return False
            # With no window manager X may keep its focus on PointerRoot
            # (reported as 0 or 1) or on the root window (after a focused
            # window has gone): keys then go to the window under the
            # pointer, and on to where Wine sends them.
            x_focus = self.desktop.x_focus()
            return (x_focus in (0, 1, self.desktop.x_root()) or not w.x11
                    or x_focus == w.x11)
        wait_until(focused, timeout, f"window {hwnd} to get the keyboard focus")
        time.sleep(0.2)
