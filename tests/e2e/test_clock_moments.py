"""The number on the screen is the time left, at every kind of moment.

The exe runs under a clock the test moves: libfaketime, preloaded into it,
reads the clock from a file on every reading, and the test writes one
moment after another there, each frozen until the next. The target is set
in T.dat before each start. After each jump, once the windows have drawn
at their next tick, each of the four windows must show exactly the number
of the time model for that moment, read off the screen (number_reader.py).
The table below holds the moments in the order the program lives through
them; consecutive moments with one target are one run of the program, so
the jumps between them are jumps the running program sees: 7 hours 13
minutes with no tick in between (a machine that slept), the clock set back,
the target passing, daylight saving.

The time zone is Europe/Berlin, which has daylight saving (the tier gives
Wine no TZ, and its root's own zone is UTC, which has none): the program
reads local time. Where summer time ends the local clock goes back from
02:59:59 to 02:00:00 in one second, and the time left grows by an hour
less that second; where it begins the clock goes from 01:59:59 to 03:00:00
and the time left shrinks by an hour and that second. The moments are
written as local time with the UTC offset then in force.

The windows draw in the fonts the tests use: the default 40-point face
(seconds and hours), a bold one (minutes) and a large one in another colour
(days); each shows 59 and -1 at some moment of the table.
"""
import datetime
import os
from typing import NamedTuple

import pytest

from harness.clock import ZONE
from harness.desktop import write_png
from harness.number_reader import DEADLINE, NumberReader, Style, screen_image, watch
from harness.records import (SETTINGS_FILE, UNITS, build_settings, default_font, default_font_height,
                             parse_target)
from harness.time_model import SHOWN_ORDER, local_clock, time_left

# The Linux clock before 1970: written as an offset from the real clock (to
# libfaketime a leading minus sign means an offset, and its "%s" takes no
# sign), so from there it runs on.
BEFORE_1970 = "1969-12-31T12:00:00+01:00"
RED = 0x0000FF
BLUE = 0xC00000  # a COLORREF: 0x00BBGGRR
# Where each window sits, far enough apart for seven digits of the large
# font, and how it draws.
PLACES = {"Days": (40, 40), "Hours": (40, 300), "Minutes": (40, 420), "Seconds": (40, 540)}
FONT_OF = {"Seconds": "default", "Hours": "default", "Minutes": "bold", "Days": "large"}


def fonts(dpi):
    default = default_font(default_font_height(dpi))
    return {
        "default": (default, RED),
        "bold": (default._replace(weight=700), RED),
        "large": (default._replace(height=default.height * 5 // 2), BLUE),
    }


class Moment(NamedTuple):
    target: str  # T.dat
    clock: str  # local time with its UTC offset
    shown: tuple  # days, hours, minutes, seconds
    what: str

    def expected(self, unit):
        return self.shown[SHOWN_ORDER.index(unit)]

    def __str__(self):
        return f"{self.clock} ({self.what}; target {self.target})"


def moment(target, clock, days, hours, minutes, seconds, what):
    return Moment(target, clock, (days, hours, minutes, seconds), what)


# Daylight saving, one second apart: the local clock set back an hour, and
# set forward an hour.
SUMMER_TIME_ENDS = (
    moment("2025-1-1-0:0:0", "2024-10-27T02:59:59+02:00", 65, 21, 0, 1,
           "the last second of summer time"),
    moment("2025-1-1-0:0:0", "2024-10-27T02:00:00+01:00", 65, 22, 0, 0,
           "1 s later the clock is set back an hour: an hour more left, less that second"),
)
SUMMER_TIME_BEGINS = (
    moment("2025-1-1-0:0:0", "2024-03-31T01:59:59+01:00", 275, 22, 0, 1,
           "the last second before summer time"),
    moment("2025-1-1-0:0:0", "2024-03-31T03:00:00+02:00", 275, 21, 0, 0,
           "1 s later the clock is set forward an hour: an hour and that second less left"),
)

TABLE = [
    moment("2024-1-4-0:0:0", "2024-01-01T12:34:56+01:00", 2, 11, 25, 4, "an ordinary moment"),
    moment("2024-1-4-0:0:0", "2024-01-01T19:47:56+01:00", 2, 4, 12, 4,
           "7 h 13 min later with no tick in between, as after sleep"),
    moment("2024-1-4-0:0:0", "2023-12-31T19:47:56+01:00", 3, 4, 12, 4, "the clock set back a day"),
    moment("2024-1-4-0:0:0", "2023-11-05T23:00:01+01:00", 59, 0, 59, 59, "59 in every font"),
    moment("2024-1-4-0:0:0", BEFORE_1970, 45295, 0, 0, 0,
           "a clock before 1970: counted from the earliest moment, 1899-12-30"),
    moment("2024-1-4-0:0:0", "2024-01-03T23:59:59+01:00", 0, 0, 0, 1, "1 s before the target"),
    moment("2024-1-4-0:0:0", "2024-01-04T00:00:00+01:00", 0, 0, 0, 0, "the target"),
    moment("2024-1-4-0:0:0", "2024-01-04T00:00:01+01:00", 0, 0, 0, -1, "1 s after the target"),
    moment("2024-1-4-0:0:0", "2024-01-04T00:01:30+01:00", 0, 0, -1, -30, "90 s after the target"),
    moment("2024-1-4-0:0:0", "2024-01-05T12:00:00+01:00", -1, -12, 0, 0,
           "1.5 days after the target"),
    moment("2024-1-4-0:0:0", "2024-01-05T01:01:01+01:00", -1, -1, -1, -1,
           "1 d 1 h 1 min 1 s after the target: -1 in every font"),
    moment("2025-1-1-0:0:0", "2024-06-15T00:00:00+02:00", 200, 0, 0, 0, "midnight"),
    moment("2025-1-1-0:0:0", "2024-02-29T23:59:59+01:00", 306, 0, 0, 1,
           "the last second of February in a leap year"),
    moment("2025-1-1-0:0:0", "2023-02-28T23:59:59+01:00", 672, 0, 0, 1,
           "the last second of February in a common year"),
    moment("2025-1-1-0:0:0", "2024-12-31T23:59:59+01:00", 0, 0, 0, 1, "the year's last second"),
    *SUMMER_TIME_ENDS,
    *SUMMER_TIME_BEGINS,
    moment("9999-12-31-23:59:59", "2024-01-01T00:00:00+01:00", 2913173, 23, 59, 59,
           "the last moment there is: all seven digits"),
    moment("100-1-1-0:0:0", "2024-01-01T00:00:00+01:00", -702726, 0, 0, 0,
           "the first moment there is"),
]


class Look(NamedTuple):
    """One window as the screen showed it at one moment."""
    reading: object  # number_reader.Reading
    image: object  # number_reader.Image
    style: Style
    font: str


def look_at(run, reader, desktop, unit, style):
    image = screen_image(desktop.screen, run.shown_rect(unit))
    return Look(reader.read(image, style), image, style, FONT_OF[unit])


def start(launcher, clock, target, first, dpi, index):
    font_table = fonts(dpi)
    settings = {}
    for unit in UNITS:
        left, top = PLACES[unit]
        font, colour = font_table[FONT_OF[unit]]
        settings[unit] = build_settings((left, top, left + 100, top + 50), colour, font)
    clock.set(first)
    run = launcher.seeded(target, settings, name=f"target-{index}", extra_env=clock.env())
    run.start().wait_started()
    for unit in UNITS:
        run.digit_point(unit)  # its digits are on the screen
    return run


def watch_row(run, reader, desktop, styles, row):
    """The four windows as the screen shows them once they show the row's
    numbers (number_reader.watch), and after how long they first did."""
    return watch(lambda: {unit: look_at(run, reader, desktop, unit, styles[unit])
                          for unit in UNITS},
                 {unit: row.expected(unit) for unit in UNITS}, f"the numbers of {row}")


@pytest.fixture(scope="module")
def clock_moments(module_horix, probe, desktop, zoned_clock):
    """Runs the table: {moment: {unit: Look}}."""
    dpi = probe.screen()["dpi"]
    clock = zoned_clock
    reader = NumberReader(probe)
    seen = {}
    shown_after = {}
    run = None
    for index, row in enumerate(TABLE):
        if run is None or row.target != TABLE[index - 1].target:
            if run is not None:
                assert run.stop() == 0 and not run.killed, f"Horix in {run.folder}"
            run = start(module_horix, clock, row.target, row.clock, dpi, index)
            styles = {unit: Style.of_settings(run.read_bytes(SETTINGS_FILE[unit]))
                      for unit in UNITS}
        else:
            clock.set(row.clock)
        seen[row], shown_after[row] = watch_row(run, reader, desktop, styles, row)
    assert run.stop() == 0 and not run.killed, f"Horix in {run.folder}"
    slowest = max(shown_after, key=lambda row: DEADLINE if shown_after[row] is None
                  else shown_after[row])
    after = shown_after[slowest]
    print(f"\nslowest to show its numbers: {slowest}, "
          f"{'never' if after is None else f'after {after:.2f} s'}")
    return seen, reader


def check_moment(row, looks, reader, pictures=None):
    """Each window shows what the row expects; else an AssertionError naming
    the window, the moment, the number read and the number expected."""
    wrong = []
    for unit in UNITS:
        look = looks[unit]
        want = row.expected(unit)
        if look.reading.value == want and reader.shows(look.image, look.style, want):
            continue
        where = ""
        if pictures:
            where = f" (see {save_picture(look.image, pictures, row, unit)})"
        read = look.reading.value
        wrong.append(f"{unit} window at {row}: read {look.reading if read is None else read}, "
                     f"expected {want}{where}")
    if wrong:
        raise AssertionError("\n".join(wrong))


def save_picture(image, folder, row, unit):
    return write_png(os.path.join(folder, f"{row.clock[:19].replace(':', '')}-{unit}.png"),
                     image.width, image.height, image.rgb, "rgb")


def test_the_time_model_gives_every_number_of_the_table():
    """The table's numbers, worked out by hand, are what the time model
    computes (harness/time_model.py, which the soak checks the windows
    against)."""
    wrong = [f"{row}: the model gives {computed}, the table {row.shown}"
             for row in TABLE
             for computed in [time_left(parse_target(row.target),
                                        local_clock(datetime.datetime.fromisoformat(row.clock),
                                                    ZONE))]
             if computed != row.shown]
    assert not wrong, "\n".join(wrong)


@pytest.mark.parametrize("row", TABLE, ids=[f"{m.clock}-{m.target}" for m in TABLE])
def test_every_window_shows_the_time_left_at_the_moment(clock_moments, row, desktop):
    seen, reader = clock_moments
    check_moment(row, seen[row], reader, desktop.shots_dir)


def test_the_reader_tells_each_number_from_its_neighbours_in_every_font(clock_moments):
    """No number drawn looks like the next one up or down, or its negative:
    59 is not 58 nor 60, -1 is not 1 nor 0 nor -2, in each font, read off
    the real windows. Each font shows 59 and -1 somewhere in the table."""
    seen, reader = clock_moments
    values = {}
    for row, looks in seen.items():
        for unit, look in looks.items():
            value = look.reading.value
            if value is None:
                continue
            values.setdefault(look.font, set()).add(value)
            for other in {value - 1, value + 1, -value} - {value}:
                assert not reader.shows(look.image, look.style, other), \
                    f"{unit} window at {row}: {value} looks like {other}"
    for font, shown in values.items():
        assert {59, -1} <= shown, f"the {font} font never showed 59 and -1: {sorted(shown)}"
    assert sorted(values) == ["bold", "default", "large"]


def test_daylight_saving_lengthens_or_shortens_the_time_left_by_an_hour(clock_moments):
    """Read off the screen: where the clock goes back an hour, one second
    later an hour less that second more is left; where it goes forward, an
    hour and that second less."""
    seen, _ = clock_moments

    def seconds_left(row):
        values = [seen[row][unit].reading.value for unit in SHOWN_ORDER]
        assert None not in values, f"at {row} the screen showed {values}"
        days, hours, minutes, seconds = values
        return ((days * 24 + hours) * 60 + minutes) * 60 + seconds
    for (before, after), change in ((SUMMER_TIME_ENDS, 3600 - 1), (SUMMER_TIME_BEGINS, -3600 - 1)):
        assert seconds_left(after) - seconds_left(before) == change, (before, after)


def test_a_wrong_expected_number_fails_naming_the_window_the_moment_and_both_numbers(
        clock_moments):
    seen, reader = clock_moments
    for what, unit, wrong, right in (("59 in every font", "Minutes", 58, 59),
                                     ("-1 in every font", "Seconds", 1, -1)):
        row = next(m for m in TABLE if m.what.endswith(what))
        shown = list(row.shown)
        shown[SHOWN_ORDER.index(unit)] = wrong
        with pytest.raises(AssertionError) as failure:
            check_moment(row._replace(shown=tuple(shown)), seen[row], reader)
        message = str(failure.value)
        assert message.startswith(f"{unit} window at {row.clock}"), message
        assert f"read {right}, expected {wrong}" in message, message
        assert "\n" not in message, message  # the other three windows are right
