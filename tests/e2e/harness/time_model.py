"""The time left as the four windows show it, computed: the model the
clock-moments table is checked against (test_clock_moments.py holds its
numbers worked out by hand, and a test there requires this model to give
each of them) and the soak uses at every step of its clock.

The program counts on the local wall clock: the time left is the target's
local date and time less the clock's, both read as plain calendar moments,
so a daylight-saving change moves it by the hour the clock moved. Each of
the four numbers takes the sign of the whole (C's truncating division). A
clock before 1970 reads as the earliest moment there is, 1899-12-30
00:00:00.
"""
import datetime
from zoneinfo import ZoneInfo

SHOWN_ORDER = ("Days", "Hours", "Minutes", "Seconds")
EARLIEST = datetime.datetime(1899, 12, 30)
_EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def parts(remaining):
    """Days, hours, minutes and seconds of whole seconds left, each with
    the sign of the whole."""
    sign = -1 if remaining < 0 else 1
    left = abs(remaining)
    return (sign * (left // 86400), sign * (left % 86400 // 3600),
            sign * (left % 3600 // 60), sign * (left % 60))


def local_clock(moment, zone):
    """The local wall clock the program reads at `moment` (an aware
    datetime, or seconds since 1970) in `zone` (a zone name)."""
    if not isinstance(moment, datetime.datetime):
        moment = _EPOCH + datetime.timedelta(seconds=moment)
    if moment < _EPOCH:
        return EARLIEST
    return moment.astimezone(ZoneInfo(zone)).replace(tzinfo=None)


def time_left(target, clock):
    """The four numbers (days, hours, minutes, seconds) shown when the
    target is `target` (a naive local datetime, as T.dat holds it) and the
    local clock reads `clock` (naive)."""
    delta = target - clock
    return parts(delta.days * 86400 + delta.seconds)


def shown(target, moment, zone):
    """{unit: number} the windows show for `target` at `moment` in `zone`."""
    return dict(zip(SHOWN_ORDER, time_left(target, local_clock(moment, zone))))
