"""Talks to probe.exe (tests/e2e/probe) running under Wine in serve mode.

One probe process lives for the whole test session: each question is one
line on its standard input and each answer one JSON line on its output, so
a question costs milliseconds instead of a Wine start.
"""
import json
import queue
import subprocess
import threading
from typing import NamedTuple, Optional

from .process_cost import own_processes
from .spawn import WINE, end_with, spawn

# The longest a question may go unanswered: the probe answers in
# milliseconds, seconds on a machine loaded far past its cores.
ANSWER_SECONDS = 60


class ProbeError(RuntimeError):
    pass


class ProbeHung(RuntimeError):
    """The probe gave no answer in time: it is asked nothing more in this
    run, and every later question fails at once with what was seen then.
    Not a ProbeError, which some questions take for "no such window"."""


class Rect(NamedTuple):
    left: int
    top: int
    right: int
    bottom: int

    @property
    def width(self):
        return self.right - self.left

    @property
    def height(self):
        return self.bottom - self.top

    @property
    def top_left(self):
        return (self.left, self.top)

    @property
    def centre(self):
        return ((self.left + self.right) // 2, (self.top + self.bottom) // 2)


class _Reported:
    """Something the probe reported at one moment: its JSON object as
    `data`, and each field of FIELDS (attribute: key) as an attribute;
    rectangles as Rect."""
    FIELDS = {}
    RECTS = ()

    def __init__(self, data):
        self.data = data
        for attribute, key in self.FIELDS.items():
            value = data.get(key, 0) if key == "x11" else data[key]
            setattr(self, attribute, Rect(*value) if attribute in self.RECTS else value)


class Window(_Reported):
    """A top-level window as the probe saw it at one moment."""
    FIELDS = {"hwnd": "hwnd", "pid": "pid", "tid": "tid", "cls": "class",
              "caption": "caption", "rect": "rect", "client": "client", "visible": "visible",
              "enabled": "enabled", "minimised": "minimised", "topmost": "topmost",
              "style": "style", "exstyle": "exstyle", "layered": "layered", "owner": "owner",
              "x11": "x11"}
    RECTS = ("rect", "client")

    def __repr__(self):
        return (f"Window(hwnd={self.hwnd}, pid={self.pid}, tid={self.tid}, class={self.cls!r}, "
                f"caption={self.caption!r}, rect={tuple(self.rect)}, visible={self.visible}, "
                f"owner={self.owner})")


class Control(_Reported):
    """A child control of a window."""
    FIELDS = {"hwnd": "hwnd", "id": "id", "cls": "class", "text": "text", "rect": "rect",
              "style": "style", "visible": "visible", "enabled": "enabled"}
    RECTS = ("rect",)

    def __repr__(self):
        return f"Control(id={self.id}, class={self.cls!r}, text={self.text!r})"


class Probe:
    def __init__(self, exe, env=None, launcher=(WINE,)):
        """`launcher`, a command with its arguments, runs a Windows program
        under Wine; `env` is added to this process's environment."""
        self._proc = spawn(
            exe, "serve", launcher=launcher, env=env, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
        self._lock = threading.Lock()
        self._unread = 0
        self._hung = None
        # The answers, read as they come: a wait for one has a bound.
        self._answers = queue.Queue()
        threading.Thread(target=self._read_answers, daemon=True).start()

    def _read_answers(self):
        for line in self._proc.stdout:
            self._answers.put(line)
        self._answers.put("")  # the probe has ended

    def _answer(self, words):
        try:
            return self._answers.get(timeout=ANSWER_SECONDS)
        except queue.Empty:
            self._hung = (f"probe.exe gave no answer to {words!r} within {ANSWER_SECONDS} s. "
                          + own_processes())
            raise ProbeHung(self._hung) from None

    def ask(self, *words):
        line = "\t".join(str(w) for w in words) + "\n"
        with self._lock:
            if self._hung:
                raise ProbeHung(self._hung)
            # A question whose answer was never read (the test that asked
            # ran out of time while the probe answered): its answer comes
            # first, and is not this one's.
            while self._unread:
                self._answer(("an earlier question",))
                self._unread -= 1
            self._proc.stdin.write(line)
            self._proc.stdin.flush()
            self._unread = 1
            answer = self._answer(words)
            self._unread = 0
        if not answer:
            self._answers.put("")  # and the next question finds it ended too
            raise ProbeError(f"probe ended while answering {words!r}")
        data = json.loads(answer)
        if isinstance(data, dict) and "error" in data:
            raise ProbeError(f"{words!r}: {data}")
        return data

    def close(self):
        end_with(self._proc, "quit\n")

    # Windows -------------------------------------------------------------
    def windows(self, pid=None):
        words = ("windows",) if pid is None else ("windows", pid)
        return [Window(w) for w in self.ask(*words)["windows"]]

    def window(self, hwnd) -> Optional[Window]:
        try:
            return Window(self.ask("window", hwnd)["window"])
        except ProbeError:
            return None

    def find(self, caption, pid=None):
        words = ("find", caption) if pid is None else ("find", caption, pid)
        return [Window(w) for w in self.ask(*words)["windows"]]

    def controls(self, hwnd):
        return [Control(c) for c in self.ask("controls", hwnd)["controls"]]

    def control(self, hwnd, control_id) -> Optional[Control]:
        try:
            return Control(self.ask("control", hwnd, control_id)["control"])
        except ProbeError:
            return None

    def picker(self, hwnd):
        """The value of a date-and-time picker: a dict with "valid" and, when
        valid, year, month, day, hour, minute and second."""
        return self.ask("picker", hwnd)

    def focus(self, tid):
        return self.ask("focus", tid)

    def cursor(self):
        c = self.ask("cursor")
        return (c["x"], c["y"])

    def screen(self):
        return self.ask("screen")

    def post_close(self, hwnd):
        try:
            return self.ask("close", hwnd)["ok"]
        except ProbeError:
            return False

    # Processes -----------------------------------------------------------
    def processes(self):
        return self.ask("processes")["processes"]

    def resources(self, pid):
        return self.ask("resources", pid)

    def handles(self, pid):
        """The kernel handles of a process: [{value, access, type, name}]."""
        return self.ask("handle-list", pid)["handles"]

    # Backdrop ------------------------------------------------------------
    def open_backdrop(self, colourref):
        return Window(self.ask("backdrop", colourref)["window"])

    def backdrop_clicks(self):
        return self.ask("backdrop-clicks")["clicks"]

    def close_backdrop(self):
        self.ask("backdrop-close")
