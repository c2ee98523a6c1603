"""The settings dialog, driven with the real mouse and keyboard. A right
click on the digits of a number opens "设置" over that number, showing the
shared target in its two pickers. OK stores the date of the date picker with
the time of the time picker for all four numbers, writes T.dat, and
restyles, resizes and saves the clicked number; Escape or a close request
changes nothing. The platform's font and colour choosers are driven too.

Under Wine 8 without a window manager a dialog with a caption takes up to
two seconds to go after it has been closed (Wine 10 is quicker), so the
checks after a close wait for their result rather than sleeping."""
import datetime
import os

import pytest

from harness.constants import COLOUR_BUTTON, DATE_PICKER, FONT_BUTTON, IDCANCEL, IDOK, TIME_PICKER
from harness.dialog import (ADD_CUSTOM_COLOUR, BLUE_CELL, CAPTION, CHOOSER_SAMPLE,
                            CUSTOM_COLOURS, FONT_CHOOSER_COLOURS, FONT_CHOOSER_SAMPLE,
                            FONT_CHOOSER_STRIKE_OUT, FONT_CHOOSER_UNDERLINE, GREEN_CELL, WHITE_CELL,
                            open_settings)
from harness.ink import KEY_RGB, bounding_box, ink
from harness.number_reader import NumberReader, Style, wait_for_the_next_number
from harness.records import (DEFAULT_COLOUR, SAVE_FAILED_TEXT, SETTINGS_FILE, UNITS, build_settings,
                             parse_target, target_text)
from harness.spawn import wine_path
from harness.waiting import wait_until
from wine_deviations import CHOOSER_EDITS_UNREADABLE

BLUE, GREEN = 0xFF0000, 0x008000  # COLORREF 0x00BBGGRR
BLUE_RGB = (0, 0, 255)
NEAR_WHITE = 0xFEFEFE

# A face the font chooser lists here: the test machine installs it.
FACE = "WenQuanYi Micro Hei"


def centred_corner(dialog, owner, screen):
    """Where a dialog centred over `owner` and kept on the screen lies."""
    width, height = dialog.rect.width, dialog.rect.height
    x = (owner.rect.left + owner.rect.right) // 2 - width // 2
    y = (owner.rect.top + owner.rect.bottom) // 2 - height // 2
    x = max(0, min(x, screen["width"] - width))
    y = max(0, min(y, screen["height"] - height))
    return x, y


def leading_minus(pixels):
    """Whether the first glyph of the ink is a minus sign: a short flat
    stroke in the middle band of the digits' height."""
    if not pixels:
        return False
    box = bounding_box(pixels)
    columns = sorted({x for x, _ in pixels})
    first = [columns[0]]
    for x in columns[1:]:
        if x != first[-1] + 1:
            break
        first.append(x)
    glyph = bounding_box([p for p in pixels if first[0] <= p[0] <= first[-1]])
    return (glyph.height * 4 <= box.height and len(first) < box.width
            and box.top + box.height // 4 <= glyph.top
            and glyph.bottom <= box.bottom - box.height // 4)


def wait_settings(run, unit, condition, what):
    """The settings record of `unit` once `condition` holds for it."""
    def record():
        settings = run.settings(unit)
        return settings if condition(settings) else None
    return wait_until(record, 5, f"{SETTINGS_FILE[unit]} to hold {what}")


def file_state(run):
    """Bytes and modification times of T.dat and the four settings files."""
    names = ["T.dat"] + [SETTINGS_FILE[u] for u in UNITS]
    return {n: (run.read_bytes(n), os.stat(run.path(n)).st_mtime_ns) for n in names}


# ---------------------------------------------------------------------------

def test_right_click_on_any_number_opens_settings_on_the_current_target(horix, desktop):
    run = horix.start()
    target = parse_target(run.target_text())
    screen = run.probe.screen()
    before = file_state(run)
    for unit in UNITS:
        dialog = open_settings(run, desktop, unit)
        window = dialog.window

        assert window.caption == CAPTION
        assert not run.probe.window(dialog.owner.hwnd).enabled, f"{unit} window not disabled"
        assert dialog.picker(DATE_PICKER) == target
        assert dialog.picker(TIME_PICKER) == target
        assert dialog.focus()["focus"] == dialog.control(IDOK).hwnd, "focus not on OK"
        corner = centred_corner(window, dialog.owner, screen)
        assert abs(window.rect.left - corner[0]) <= 1 and abs(window.rect.top - corner[1]) <= 1, \
            (unit, window.rect, dialog.owner.rect)
        # The other numbers are not held up by it.
        for other in UNITS:
            if other != unit:
                assert run.window(other).enabled, other

        dialog.escape()
    assert file_state(run) == before


def test_changing_only_the_date_keeps_the_time_of_day_and_the_reverse(horix, desktop):
    run = horix.seeded(target="2031-5-17-9:41:7").start().wait_started()
    old = datetime.datetime(2031, 5, 17, 9, 41, 7)

    # The date picker: one step of its first field, whatever the user's
    # date format puts first. Enter on a picker is OK.
    dialog = open_settings(run, desktop, "Minutes")
    shown = dialog.step_picker(DATE_PICKER, "Up")
    assert shown.date() != old.date() and shown.time() == old.time(), shown
    assert dialog.picker(TIME_PICKER) == old
    dialog.key("Return")
    dialog.wait_closed()
    first = datetime.datetime.combine(shown.date(), old.time())
    wait_until(lambda: run.target_text() == target_text(first), 5, f"T.dat to hold {first}")

    # The time picker: its date part is the old target's, and it stays out.
    dialog = open_settings(run, desktop, "Days")
    assert dialog.picker(DATE_PICKER) == first
    shown = dialog.step_picker(TIME_PICKER, "Up")
    assert shown.date() == first.date() and shown.time() != first.time(), shown
    dialog.click_ok()
    second = datetime.datetime.combine(first.date(), shown.time())
    wait_until(lambda: run.target_text() == target_text(second), 5, f"T.dat to hold {second}")

    # The other windows took the target too: a fresh dialog on any of them
    # starts from it.
    dialog = open_settings(run, desktop, "Seconds")
    assert dialog.picker(DATE_PICKER) == second
    dialog.escape()


def test_target_in_the_past_turns_every_number_negative(horix, desktop):
    # A target with a time of day that differs from now by hours, minutes
    # and seconds, so that no number of the past target is zero.
    start = datetime.datetime.now().replace(microsecond=0)
    target = target_text(start + datetime.timedelta(days=1, hours=5, minutes=7, seconds=31))
    # The numbers stand 300 pixels apart, so that none grows over the next
    # however far back the date picker goes (its first field is the year in
    # a Chinese locale, the month or the weekday in others).
    run = horix.seeded(target=target, settings={
        unit: build_settings((100 + 300 * i, 300, 100 + 300 * i + 100, 360))
        for i, unit in enumerate(reversed(UNITS))}).start().wait_started()
    for unit in UNITS:
        run.digit_point(unit)
        shot = desktop.screenshot(f"ahead-{unit}")
        assert not leading_minus(ink(shot, run.window(unit).rect)), unit

    dialog = open_settings(run, desktop, "Hours")
    dialog.step_picker(DATE_PICKER, "Down")
    for _ in range(40):
        shown = dialog.picker(DATE_PICKER)
        if shown.date() <= start.date() - datetime.timedelta(days=2):
            break
        dialog.key("Down")
    else:
        raise AssertionError(f"the date picker never went back two days: {shown}")
    time_of_day = dialog.picker(TIME_PICKER).time()
    dialog.click_ok()
    past = datetime.datetime.combine(shown.date(), time_of_day)
    wait_until(lambda: run.target_text() == target_text(past), 5, f"T.dat to hold {past}")

    # Every number goes below zero at its next tick and is drawn with a
    # minus sign. (The seconds may pass through zero for a moment.)
    def all_negative():
        shot = desktop.grab()
        return all(leading_minus(ink(shot, run.window(u).rect)) for u in UNITS)
    wait_until(all_negative, 10, "a minus sign in every number", interval=0.3)


# A picker counts only once the user changes it: one left alone gives back
# its part of the target, whole, even where it cannot show that part. Each
# target goes through an untouched OK (T.dat is rewritten with the target:
# the line feed after it goes), then a change of the time picker only (the
# old date, the new time of day), then of the date picker only (the new
# date, the time of day now in force), judged by T.dat's bytes.
#
# Where the pickers' range differs: Wine's pickers hold nothing after
# 9999-12-31 00:00:00, so there the date picker shows 9999-12-31 at
# midnight and the time picker 23:59:59 on today's date (Windows' pickers
# go on to 9999-12-31 23:59:59 and hold that target whole). Under Wine no
# picker holds a date before 1752-09-14; 1500 lies before the first date of
# Windows' pickers too, and the date picker stays on today.
@pytest.mark.parametrize("stored", [
    "2031-5-17-9:41:7",
    "9999-12-31-23:59:59",
    "1500-6-7-12:34:56",
], ids=["an ordinary target", "after the pickers' last moment under Wine",
        "before the pickers' first date"])
def test_a_picker_left_alone_keeps_its_part_of_the_target(horix, desktop, stored):
    run = horix.seeded(target=stored + "\n").start().wait_started()
    old = parse_target(stored)

    def wait_target(moment):
        text = target_text(moment).encode("ascii")
        wait_until(lambda: run.read_bytes("T.dat") == text, 5, f"T.dat to hold {text}")

    # Far from the days window, which is wide with millions of days.
    dialog = open_settings(run, desktop, "Seconds")
    assert dialog.picker(TIME_PICKER).time() == old.time()
    dialog.click_ok()
    wait_target(old)

    dialog = open_settings(run, desktop, "Seconds")
    shown = dialog.step_picker(TIME_PICKER, "Down")
    assert shown.time() != old.time(), shown
    dialog.click_ok()
    new_time = datetime.datetime.combine(old.date(), shown.time())
    wait_target(new_time)

    dialog = open_settings(run, desktop, "Seconds")
    if old.year >= 1753:
        assert dialog.picker(DATE_PICKER).date() == old.date()
    shown = dialog.step_picker(DATE_PICKER, "Down")
    assert shown.date() != old.date(), shown
    dialog.click_ok()
    wait_target(datetime.datetime.combine(shown.date(), new_time.time()))


# With no window manager the dialog has no caption bar on screen, so the
# close box is reached the way the keyboard reaches it: Alt+F4 sends the
# same close command.
@pytest.mark.parametrize("close", ["Escape", "alt+F4"])
def test_closing_without_ok_after_choosing_font_and_colour_changes_nothing(horix, desktop, close):
    run = horix.start()
    window = run.window("Seconds")
    before = file_state(run)
    target = run.target_text()

    dialog = open_settings(run, desktop, "Seconds")
    dialog.choose_font(FACE, 72)
    dialog.choose_basic_colour(BLUE_CELL)
    dialog.step_picker(DATE_PICKER, "Up")
    dialog.key(close)
    dialog.wait_closed()
    # The window goes on drawing its numbers in its old font and colour,
    # pixel for pixel, past the next change of the number. (Emulated, X
    # may show the window's area black for a moment once the dialog over
    # it has gone, until Wine has put its picture back.)
    wait_for_the_next_number(NumberReader(run.probe), desktop.screen,
                             lambda: run.shown_rect("Seconds"),
                             Style.of_settings(before[SETTINGS_FILE["Seconds"]][0]),
                             "the seconds drawn as before")

    assert file_state(run) == before
    after = run.window("Seconds")
    assert after.rect.top_left == window.rect.top_left
    assert after.rect.height == window.rect.height
    again = open_settings(run, desktop, "Minutes")
    assert target_text(again.picker(DATE_PICKER)) == target
    again.escape()


def test_bigger_font_grows_the_window_right_and_down_and_is_saved(horix, desktop):
    # Leading zeros read as the same target; the rewrite drops them.
    run = horix.seeded(target="2031-05-17-07:41:06").start().wait_started()
    old = run.window("Minutes")
    others = {u: run.read_bytes(SETTINGS_FILE[u]) for u in UNITS if u != "Minutes"}
    dpi = run.probe.screen()["dpi"]

    dialog = open_settings(run, desktop, "Minutes")
    dialog.choose_font(FACE, 72)
    dialog.click_ok()
    wait_until(lambda: run.target_text() == "2031-5-17-7:41:6", 5, "T.dat rewritten")
    def grown():
        window = run.window("Minutes")
        return window if window.rect.height > old.rect.height else None
    new = wait_until(grown, 5, "the minutes window to grow")

    assert new.rect.top_left == old.rect.top_left
    assert new.rect.width > old.rect.width
    saved = wait_settings(run, "Minutes", lambda s: s.rect == new.rect, "the new rectangle")
    assert saved.font.face == FACE
    assert saved.font.height == -dpi, "72 points are one inch"
    assert saved.colour == DEFAULT_COLOUR
    for unit, data in others.items():
        assert run.read_bytes(SETTINGS_FILE[unit]) == data, unit


def test_white_text_is_stored_as_near_white_and_stays_visible(horix, desktop):
    run = horix.start()
    dialog = open_settings(run, desktop, "Hours")
    dialog.choose_basic_colour(WHITE_CELL)
    dialog.click_ok()
    saved = wait_settings(run, "Hours", lambda s: s.colour != DEFAULT_COLOUR, "a new colour")
    assert saved.colour == NEAR_WHITE

    wait_until(lambda: (0xFE, 0xFE, 0xFE) in ink(desktop.grab(run.window("Hours").rect),
                                                  run.window("Hours").rect).values(),
               10, "near-white digits on the screen")
    shot = desktop.screenshot("white")
    assert shot.count(KEY_RGB) == 0, f"key-colour pixels on screen, see {shot.path}"

    # The colour chooser starts on the colour the window took: its sample
    # of the current colour, shown once the chooser is unfolded, is 254,
    # 254, 254 (read off the screen: chooser_edits_unreadable).
    CHOOSER_EDITS_UNREADABLE.use()
    again = open_settings(run, desktop, "Hours")
    chooser = again.open_chooser(COLOUR_BUTTON)
    again.unfold(chooser)
    sample = again.control(CHOOSER_SAMPLE, chooser.hwnd).rect.centre
    wait_until(lambda: desktop.grab().pixel(*sample) == (0xFE, 0xFE, 0xFE), 5,
               "the chooser to start on 254, 254, 254")
    again.close_chooser(chooser, IDCANCEL)
    again.escape()


def test_underline_and_strike_out_are_drawn(horix, desktop):
    run = horix.start()
    dialog = open_settings(run, desktop, "Hours")
    dialog.choose_font(FACE, 48, effects=(FONT_CHOOSER_STRIKE_OUT, FONT_CHOOSER_UNDERLINE))
    dialog.click_ok()
    wait_settings(run, "Hours", lambda s: s.font.underline and s.font.strike_out,
                  "an underlined, struck-out font")

    # A line through the digits and one under them: rows of ink that run
    # across the whole text, the spaces around the digits included, which
    # no digit's own strokes do.
    def ruled_rows():
        window = run.window("Hours")
        rows = {}
        for (x, y) in ink(desktop.grab(window.rect), window.rect):
            rows[y] = rows.get(y, 0) + 1
        ruled = [y for y, n in rows.items() if n >= window.rect.width * 9 // 10]
        return sorted(ruled), window.rect

    def two_lines():
        # A few rows, far apart: not the whole window (X may show a
        # window's area black for a moment, emulated).
        rows, rect = ruled_rows()
        return rows and rows[-1] - rows[0] > rect.height // 4 and len(rows) < rect.height // 3
    wait_until(two_lines, 5, "an underline and a strike-out line")


def test_the_font_choosers_own_colour_has_no_effect(horix, desktop):
    run = horix.start()
    old_bytes = run.read_bytes(SETTINGS_FILE["Hours"])
    dialog = open_settings(run, desktop, "Hours")
    chooser = dialog.open_chooser(FONT_BUTTON)
    # The chooser's colour list: one step down from black is maroon, which
    # its sample text then shows (smoothed into reddish tones).
    dialog.desktop.click(*dialog.control(FONT_CHOOSER_COLOURS, chooser.hwnd).rect.centre)
    dialog.desktop.key("Down")
    dialog.desktop.key("Return")
    sample = dialog.control(FONT_CHOOSER_SAMPLE, chooser.hwnd).rect
    def reddish():
        return any(r - g > 60 and abs(g - b) < 8
                   for _, _, (r, g, b) in desktop.grab().pixels(sample))
    wait_until(reddish, 5, "maroon text in the font chooser's sample")
    dialog.close_chooser(chooser, IDOK)
    dialog.click_ok()
    wait_until(lambda: run.read_bytes(SETTINGS_FILE["Hours"]) != old_bytes, 5,
               "the window to be saved")
    assert run.settings("Hours").colour == DEFAULT_COLOUR
    run.digit_point("Hours")
    shot = desktop.screenshot("font-chooser-colour")
    assert all(rgb[0] == 255 for rgb in ink(shot, run.window("Hours").rect).values()), \
        f"the digits are no longer red, see {shot.path}"


def test_custom_colours_are_shared_by_the_windows_and_kept_between_openings(horix, desktop):
    run = horix.start()

    def first_custom_colour(dialog, chooser):
        grid = dialog.control(CUSTOM_COLOURS, chooser.hwnd).rect
        return grid.left + grid.width // 16, grid.top + grid.height // 4

    # In the hours window's chooser: a basic colour, added to the custom
    # colours; the chooser is then cancelled.
    dialog = open_settings(run, desktop, "Hours")
    chooser = dialog.open_chooser(COLOUR_BUTTON)
    dialog.unfold(chooser)
    dialog.desktop.click(*dialog.basic_colour_point(chooser, BLUE_CELL))
    dialog.desktop.click(*dialog.control(ADD_CUSTOM_COLOUR, chooser.hwnd).rect.centre)
    cell = first_custom_colour(dialog, chooser)
    wait_until(lambda: desktop.grab().pixel(*cell) == BLUE_RGB, 5,
               "blue among the custom colours")
    dialog.close_chooser(chooser, IDCANCEL)
    dialog.escape()

    # Another window's chooser, in a new settings dialog, has it too.
    dialog = open_settings(run, desktop, "Minutes")
    chooser = dialog.open_chooser(COLOUR_BUTTON)
    cell = first_custom_colour(dialog, chooser)
    wait_until(lambda: desktop.grab().pixel(*cell) == BLUE_RGB, 5,
               "blue among the other window's custom colours")
    dialog.close_chooser(chooser, IDCANCEL)
    dialog.escape()


def test_font_chooser_cancelled_after_a_colour_then_ok_applies_the_colour_only(horix, desktop):
    run = horix.start()
    old = run.settings("Days")
    dialog = open_settings(run, desktop, "Days")
    dialog.choose_basic_colour(BLUE_CELL)
    dialog.close_chooser(dialog.open_chooser(FONT_BUTTON), IDCANCEL)
    dialog.click_ok()
    saved = wait_settings(run, "Days", lambda s: s.colour != DEFAULT_COLOUR, "a new colour")
    assert saved.colour == BLUE
    assert saved.font == old.font


def test_read_only_target_file_reports_twice_restyles_and_keeps_the_old_target(horix, desktop):
    run = horix.start()
    old_text = run.target_text()
    old_style = run.read_bytes(SETTINGS_FILE["Hours"])
    os.chmod(run.path("T.dat"), 0o444)

    dialog = open_settings(run, desktop, "Hours")
    new_target = dialog.step_picker(DATE_PICKER, "Up")
    dialog.choose_basic_colour(BLUE_CELL)
    dialog.click_ok(reports=True)

    # The program's message first; the window is restyled only after both
    # boxes.
    first = run.wait_message_box()
    assert first.text == SAVE_FAILED_TEXT
    assert first.window.owner == dialog.owner.hwnd
    assert run.read_bytes(SETTINGS_FILE["Hours"]) == old_style
    run.dismiss(first)
    second = run.wait_message_box()
    assert wine_path(run.path("T.dat")).lower() in second.text.lower(), second
    assert second.text != SAVE_FAILED_TEXT
    assert second.window.owner == dialog.owner.hwnd
    run.dismiss(second)
    run.assert_no_message_box(during=1.0)
    dialog.wait_owner_enabled()

    assert run.target_text() == old_text
    saved = run.settings("Hours")
    assert saved.colour == BLUE
    assert saved.rect == run.window("Hours").rect
    # In memory every window goes on with the new target.
    dialog = open_settings(run, desktop, "Days")
    assert dialog.picker(DATE_PICKER) == new_target
    dialog.escape()

    run.stop()
    assert run.exit_code == 0
    os.chmod(run.path("T.dat"), 0o644)
    again = horix.start(folder=run.folder)
    dialog = open_settings(again, desktop, "Days")
    assert target_text(dialog.picker(DATE_PICKER)) == old_text
    assert again.settings("Hours").colour == BLUE
    dialog.escape()


def test_two_dialogs_at_once_the_later_confirmation_wins(horix, desktop):
    run = horix.start()
    old = parse_target(run.target_text())

    first = open_settings(run, desktop, "Seconds")
    second = open_settings(run, desktop, "Days")
    open_now = [w.hwnd for w in run.probe.find(CAPTION, run.pid) if w.visible]
    assert sorted(open_now) == sorted([first.hwnd, second.hwnd])
    assert first.window.tid != second.window.tid

    first.activate()
    first_target = first.step_picker(DATE_PICKER, "Up")
    first.choose_basic_colour(BLUE_CELL)
    assert second.is_open()
    first.click_ok()
    wait_until(lambda: run.target_text() == target_text(first_target), 5, "the first target")

    second.activate()
    second_target = second.step_picker(DATE_PICKER, "Up", times=2)
    second.choose_basic_colour(GREEN_CELL)
    second.click_ok()
    wait_until(lambda: run.target_text() == target_text(second_target), 5, "the later target")
    assert second_target not in (old, first_target)

    assert run.settings("Seconds").colour == BLUE
    wait_settings(run, "Days", lambda s: s.colour == GREEN, "green")
    check = open_settings(run, desktop, "Minutes")
    assert check.picker(DATE_PICKER) == second_target
    check.escape()
