"""The changes to the files of one folder as they happen, each with the
moment it was seen (inotify, read by a thread of its own): when a program
writes which file, measured from outside, without touching the files."""
import ctypes
import os
import select
import struct
import threading
import time
from typing import NamedTuple

CREATE = 0x100
MODIFY = 0x002
ATTRIB = 0x004
CLOSE_WRITE = 0x008
MOVED_FROM = 0x040
MOVED_TO = 0x080
DELETE = 0x200
_WATCHED = CREATE | MODIFY | ATTRIB | CLOSE_WRITE | MOVED_FROM | MOVED_TO | DELETE
_NAMES = {CREATE: "create", MODIFY: "modify", ATTRIB: "attrib", CLOSE_WRITE: "close",
          MOVED_FROM: "moved-from", MOVED_TO: "moved-to", DELETE: "delete"}
_NONBLOCK, _CLOEXEC = 0o4000, 0o2000000
_EVENT = struct.Struct("iIII")

_libc = ctypes.CDLL(None, use_errno=True)


class FileEvent(NamedTuple):
    at: float  # time.monotonic() when it was read
    name: str
    mask: int

    def __repr__(self):
        kinds = "|".join(n for bit, n in _NAMES.items() if self.mask & bit)
        return f"{self.name} {kinds} at {self.at:.4f}"


class FolderWatch:
    """Watches `folder` from start() to stop(); events() are the changes
    seen so far, oldest first. The moment of each is when the thread read
    it: a few milliseconds late at most on a loaded machine, and never
    early."""

    def __init__(self, folder):
        self.folder = folder
        self._events = []
        self._lock = threading.Condition()
        self._fd = None
        self._thread = None
        self._stop_r = self._stop_w = None

    def start(self):
        self._fd = _libc.inotify_init1(_NONBLOCK | _CLOEXEC)
        if self._fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if _libc.inotify_add_watch(self._fd, os.fsencode(self.folder), _WATCHED) < 0:
            errno = ctypes.get_errno()
            os.close(self._fd)
            raise OSError(errno, f"inotify_add_watch {self.folder}")
        self._stop_r, self._stop_w = os.pipe()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        return self

    def _read(self):
        while True:
            ready, _, _ = select.select([self._fd, self._stop_r], [], [])
            if self._fd in ready:
                try:
                    data = os.read(self._fd, 65536)
                except BlockingIOError:
                    data = b""
                now = time.monotonic()
                offset = 0
                found = []
                while offset + _EVENT.size <= len(data):
                    _, mask, _, length = _EVENT.unpack_from(data, offset)
                    raw = data[offset + _EVENT.size:offset + _EVENT.size + length]
                    found.append(FileEvent(now, raw.rstrip(b"\0").decode(errors="replace"),
                                           mask))
                    offset += _EVENT.size + length
                with self._lock:
                    self._events.extend(found)
                    self._lock.notify_all()
            if self._stop_r in ready:
                return

    def events(self):
        with self._lock:
            return list(self._events)

    def wait_for(self, wanted, timeout):
        """The first event for which `wanted(event)` holds, as soon as it
        is read (a thread switch after the change, no poll); None when none
        came within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = next((e for e in self._events if wanted(e)), None)
                left = deadline - time.monotonic()
                if found or left <= 0:
                    return found
                self._lock.wait(left)

    def clear(self):
        with self._lock:
            self._events.clear()

    def stop(self):
        """Reads what is still queued, then ends the watch."""
        if self._thread is None:
            return
        os.write(self._stop_w, b"x")
        self._thread.join(10)
        for fd in (self._fd, self._stop_r, self._stop_w):
            os.close(fd)
        self._thread = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
