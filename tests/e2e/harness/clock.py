"""The clock a run of the program can be given: libfaketime, preloaded into
the exe (Linux side, under Wine), reads the wall clock from a file the test
writes, on every reading. Wine's timers and waits keep real time: only the
wall clock is faked, and Wine's own server (started by the probe) keeps
the real time."""
import datetime
import os
import time

# libfaketime as each process's own dynamic loader finds it: $LIB is the
# library folder of the process's width, so a 32-bit Wine loader (run
# emulated where the kernel has no 32-bit mode) takes the i386 build and
# every 64-bit process the x86_64 one.
FAKETIME_PRELOAD = "/usr/$LIB/faketime/libfaketime.so.1"
# The tier requires it (conftest.py).
FAKETIME_64 = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# The time zone of the tests that need daylight saving (the tier gives Wine
# no TZ otherwise, and the root's own zone is UTC); the tier requires its
# zone file.
ZONE = "Europe/Berlin"
ZONE_FILE = f"/usr/share/zoneinfo/{ZONE}"


def faketime_env(**settings):
    """The environment that fakes the clock of the program under test, with
    libfaketime's `settings` (FAKETIME=..., say). libfaketime's shared
    memory is left out: its semaphore hangs the 32-bit Wine loader under
    qemu-i386, and one program needs no clock shared with others."""
    return {"LD_PRELOAD": FAKETIME_PRELOAD, "FAKETIME_DISABLE_SHM": "1",
            "FAKETIME_DONT_FAKE_MONOTONIC": "1", **settings}


class FakeClock:
    """The timestamp file libfaketime reads on every clock read. It holds a
    moment (seconds since 1970, frozen there until the next write) or an
    offset from the real clock ("+n" or "-n", from which the clock runs
    on)."""

    def __init__(self, path, zone=None):
        self.path = path
        self.zone = zone
        self.offset(0)

    def env(self):
        """The environment of a run on this clock."""
        zone = {"TZ": self.zone} if self.zone else {}
        return faketime_env(FAKETIME_TIMESTAMP_FILE=self.path, FAKETIME_NO_CACHE="1",
                            FAKETIME_FMT="%s", **zone)

    def _write(self, text):
        # Whole: the program, reading it on every clock read, never sees
        # half of it.
        with open(self.path + ".new", "w") as f:
            f.write(text + "\n")
        os.replace(self.path + ".new", self.path)

    def offset(self, seconds):
        """The real clock moved by `seconds`, running on."""
        self._write(f"{'+' if seconds >= 0 else '-'}{abs(int(seconds))}")

    def set(self, moment):
        """The clock frozen at `moment` (ISO 8601 with its UTC offset). To
        libfaketime a leading minus sign means an offset and its "%s" takes
        no sign: a moment before 1970 is an offset from the real clock, from
        which the clock runs on."""
        seconds = int(datetime.datetime.fromisoformat(moment).timestamp())
        if seconds >= 0:
            self._write(str(seconds))
        else:
            self.offset(seconds - time.time())
