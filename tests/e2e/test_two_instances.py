"""Two instances of the program in one folder, each confirming its settings
dialog right after the other: neither crashes, and every file ends whole,
holding what one of the two wrote, never a mix of both. A write that meets
the other instance's opening of the same file may fail and be reported;
that is all it may do."""

from wine_deviations import CLOSED_WINDOW_LINGERS

from harness.constants import DATE_PICKER
from harness.dialog import open_settings
from harness.records import (DEFAULT_COLOUR, SAVE_FAILED_TEXT, SETTINGS_FILE, SETTINGS_SIZE, UNITS,
                             build_settings, parse_settings, parse_target, seed_folder, target_text)
from harness.waiting import wait_until

BLUE = 0xFF0000
SECOND_TARGET = "2033-3-3-3:3:3"
# The second instance's windows lie below the first's and further apart:
# its day count has four digits.
SECOND_PLACE = {"Days": (300, 400), "Hours": (500, 400), "Minutes": (700, 400),
                "Seconds": (900, 400)}
CONFIRMED = ("Hours", "Seconds")


def dismiss_reports(runs):
    """Dismisses the failure reports of writes that met the other
    instance's, if any came; returns their texts."""
    texts = []
    for run in runs:
        while boxes := run.message_boxes():
            texts.append(boxes[0].text)
            run.dismiss(boxes[0])
    return texts


def test_two_instances_confirming_settings_leave_every_file_whole(horix, desktop):
    first = horix.start()
    first_records = {u: first.read_bytes(SETTINGS_FILE[u]) for u in UNITS}

    # The user moves and recolours every number and sets another target
    # before starting the program again, so that what each instance writes
    # can be told apart.
    second_records = {}
    for unit in UNITS:
        stored = parse_settings(first_records[unit])
        left, top = SECOND_PLACE[unit]
        rect = (left, top, left + stored.rect.width, top + stored.rect.height)
        second_records[unit] = build_settings(rect, BLUE, stored.font)
    seed_folder(first.folder, SECOND_TARGET, second_records)
    second = horix.start(folder=first.folder)
    assert second.pid != first.pid
    assert sorted(second.unit_hwnd) == sorted(UNITS)
    runs = (first, second)

    # On each of two numbers, one dialog per instance, each with a new date,
    # confirmed with Enter one right after the other.
    targets = {}
    for unit in CONFIRMED:
        dialogs = [open_settings(run, desktop, unit) for run in runs]
        for run, dialog in zip(runs, dialogs):
            targets[run] = dialog.step_picker(DATE_PICKER, "Up")
        for dialog in dialogs:
            dialog.key("Return")
        for dialog in dialogs:
            wait_until(lambda: not dialog.is_open(), 10, "the settings dialog to go")
        # Under Wine with no window manager a closed dialog may stay on the X
        # screen for a while (up to two seconds under Wine 8), taking the
        # clicks meant for what lies beneath it: wait until X has taken
        # every one away.
        shown = [d.window.x11 for d in dialogs if d.window.x11]
        if any(desktop.x_viewable(x) for x in shown):
            CLOSED_WINDOW_LINGERS.use()
        wait_until(lambda: not any(desktop.x_viewable(x) for x in shown), 10,
                   "the closed dialogs to leave the X screen")
        reports = dismiss_reports(runs)
        print(f"{unit}: T.dat holds {first.target_text()!r}; reports: {reports}")
        assert all(t == SAVE_FAILED_TEXT or "T.dat" in t or SETTINGS_FILE[unit] in t
                   for t in reports), reports
    assert targets[first] != targets[second]

    # Neither crashed: both run on with four numbers each, each with the
    # target it confirmed last.
    for run in runs:
        assert run.running()
        assert len(run.display_windows()) == 4
        check = open_settings(run, desktop, "Minutes")
        assert check.picker(DATE_PICKER) == targets[run]
        check.escape()

    # T.dat holds one of the two, whole.
    text = first.target_text()
    assert text in (target_text(targets[first]), target_text(targets[second])), text
    assert target_text(parse_target(text)) == text

    # Each confirmed number's file holds one instance's record, whole: the
    # place and colour of that instance's window, saved with its font.
    for unit in CONFIRMED:
        data = first.read_bytes(SETTINGS_FILE[unit])
        assert len(data) == SETTINGS_SIZE
        saved = parse_settings(data)
        assert saved.colour in (DEFAULT_COLOUR, BLUE), hex(saved.colour)
        writer, records = ((first, first_records) if saved.colour == DEFAULT_COLOUR
                           else (second, second_records))
        assert saved.rect.top_left == writer.window(unit).rect.top_left, (unit, saved)
        assert saved.font == parse_settings(records[unit]).font
        assert data != records[unit], f"{unit}: not saved since the start"
    # The others were written by neither.
    for unit in set(UNITS) - set(CONFIRMED):
        assert first.read_bytes(SETTINGS_FILE[unit]) == second_records[unit], unit

    for run in runs:
        run.stop()
        assert run.exit_code == 0
