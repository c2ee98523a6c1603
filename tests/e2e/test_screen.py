"""What the user sees and where clicks go. A backdrop of one known colour
lies under everything; the four numbers float on it: red digits, the
backdrop around and between them, and never a pixel of the key colour.
A click on a transparent pixel reaches the backdrop; a click on a digit
reaches the number window, which saves its settings file."""
import os

import pytest

from harness.ink import BACKDROP_RGB, KEY_RGB, bounding_box, gap_point, ink
from harness.probe_client import Rect
from harness.records import UNITS
from harness.waiting import wait_until

RED = (255, 0, 0)


# Margin around the four numbers in the picture kept of them.
PICTURE_MARGIN = 40


@pytest.fixture(scope="module")
def shown(module_horix, desktop):
    run = module_horix.start()
    shot = settled_screenshot(run, desktop)
    keep_picture(run, desktop, shot)
    return run, shot


def settled_screenshot(run, desktop, timeout=10):
    """The screen once X shows what the program drew: every window holds
    red, and the next look sees the same. The program has drawn its
    windows when it starts, but X shows them a moment later, longer on a
    busy machine. A screen that never settles is returned as last seen,
    for the tests to judge."""
    rects = [run.window(unit).rect for unit in UNITS]
    shots = [desktop.grab()]

    def settled():
        again = desktop.grab()
        last, shots[0] = shots[0], again
        return (all(RED in ink(again, rect).values() for rect in rects)
                and all(list(again.pixels(rect)) == list(last.pixels(rect)) for rect in rects))
    try:
        wait_until(settled, timeout, "the screen to settle", interval=0)
    except AssertionError:
        pass  # judged as last seen
    return desktop.keep(shots[0], "four-numbers")


def keep_picture(run, desktop, shot):
    """Keeps a picture of the four numbers on the backdrop next to the
    screenshots, and at $HORIX_E2E_PICTURE when that is set (the one in
    docs/ comes from here)."""
    rects = [w.rect for w in run.display_windows()]
    area = Rect(min(r.left for r in rects) - PICTURE_MARGIN,
                min(r.top for r in rects) - PICTURE_MARGIN,
                max(r.right for r in rects) + PICTURE_MARGIN,
                max(r.bottom for r in rects) + PICTURE_MARGIN)
    desktop.crop(shot, area, os.path.join(desktop.shots_dir, "four-numbers-picture.png"))
    wanted = os.environ.get("HORIX_E2E_PICTURE")
    if wanted:
        desktop.crop(shot, area, wanted)


def test_key_colour_is_never_on_screen(shown):
    run, shot = shown
    assert shot.count(KEY_RGB) == 0, f"white pixels on screen, see {shot.path}"


@pytest.mark.parametrize("unit", UNITS)
def test_digits_are_red_on_the_desktop(shown, unit):
    run, shot = shown
    window = run.window(unit)
    pixels = ink(shot, window.rect)
    assert pixels, f"{unit}: nothing drawn, see {shot.path}"
    # Red digits, their edges blended towards white at most: the red channel
    # is full everywhere, and the core of the strokes is pure red.
    assert all(rgb[0] == 255 for rgb in pixels.values()), shot.path
    assert sum(1 for rgb in pixels.values() if rgb == RED) >= 20, shot.path
    # The digits sit inside the window with the desktop around them: the
    # leading space, the trailing space and the 5 extra pixels are clear.
    box = bounding_box(pixels)
    assert window.rect.left < box.left and box.right < window.rect.right, (window, box)
    column = [shot.pixel(window.rect.left, y) for y in range(window.rect.top, window.rect.bottom)]
    assert set(column) == {BACKDROP_RGB}, shot.path
    # ... and between them: a run of clear pixels inside the digits' box.
    x, y = gap_point(shot, pixels)
    assert shot.pixel(x, y) == BACKDROP_RGB


def test_click_between_digits_reaches_the_window_beneath(shown, probe, desktop):
    run, shot = shown
    unit = "Days"  # its number does not change while the test runs
    window = run.window(unit)
    settings = run.settings_path(unit)
    os.utime(settings, (1_000_000_000, 1_000_000_000))
    clicks_before = len(probe.backdrop_clicks())

    x, y = gap_point(shot, ink(shot, window.rect))
    desktop.click(x, y)
    clicks = wait_until(lambda: probe.backdrop_clicks()[clicks_before:], 10,
                        "the click to reach the backdrop")

    assert clicks == [{"x": x, "y": y, "button": "left"}]
    # The number window saw no button release: it did not save.
    assert os.stat(settings).st_mtime == 1_000_000_000


def test_click_on_a_digit_reaches_the_window_and_rewrites_the_same_rectangle(
        shown, probe, desktop):
    run, shot = shown
    unit = "Days"
    window = run.window(unit)
    name = os.path.basename(run.settings_path(unit))
    first = run.settings(unit)
    clicks_before = len(probe.backdrop_clicks())

    def saved():
        return os.stat(run.settings_path(unit)).st_mtime > 1_000_000_000

    os.utime(run.settings_path(unit), (1_000_000_000, 1_000_000_000))
    run.click_digit(unit, saved, "the first click's save")
    saved_bytes = run.read_bytes(name)
    # The second click may come quickly enough to be a double click: its
    # release saves all the same.
    os.utime(run.settings_path(unit), (1_000_000_000, 1_000_000_000))
    run.click_digit(unit, saved, "the second click's save")

    assert probe.backdrop_clicks()[clicks_before:] == []
    assert run.window(unit).rect == window.rect
    # Every left-button release saves, moved or not: the first click wrote
    # the window's rectangle as it is now (drawn, so smaller than the one
    # the first run stored), colour and font unchanged; the second wrote the
    # same bytes again.
    record = run.settings(unit)
    assert record.rect == window.rect
    assert (record.colour, record.font) == (first.colour, first.font)
    assert run.read_bytes(name) == saved_bytes
