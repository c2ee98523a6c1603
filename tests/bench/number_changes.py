"""How often each of the four numbers changes over a stretch of time, given
the target in T.dat: the number of re-renders a window that redraws only on
a change should show."""

import re
import time
from pathlib import Path

from harness.time_model import parts

UNITS = ("Days", "Hours", "Minutes", "Seconds")


def read_target(path: Path):
    """Seconds since the epoch of the local time in T.dat, or None."""
    try:
        text = path.read_text(encoding="ascii", errors="replace")
    except OSError:
        return None
    numbers = re.findall(r"-?\d+", text)
    if len(numbers) < 6:
        return None
    year, month, day, hour, minute, second = (int(n) for n in numbers[:6])
    try:
        return int(time.mktime((year, month, day, hour, minute, second, 0, 0, -1)))
    except (OverflowError, ValueError):
        return None


def count_changes(target: int, start: float, end: float) -> dict:
    """Per unit, how many times its number changes between the wall-clock
    moments `start` and `end` (seconds since the epoch)."""
    changes = dict.fromkeys(UNITS, 0)
    previous = parts(target - int(start))
    for now in range(int(start) + 1, int(end) + 1):
        current = parts(target - now)
        for unit, before, after in zip(UNITS, previous, current):
            if before != after:
                changes[unit] += 1
        previous = current
    return changes
