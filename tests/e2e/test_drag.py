"""Dragging with the real mouse: the window follows the cursor, the file's
rectangle then matches the window, and the next start puts every window
back where it was left."""
import time

from horix_process import EMULATED_DRAWING_GAP, wait_until
from records import FIRST_RUN_OFFSET, UNITS
from screen_check import ink, solid_ink_point


def drag_window(run, desktop, unit, dx, dy):
    """Grabs the window of `unit` on a digit and moves it by (dx, dy).
    Returns the window as it was before. The seconds may change between
    the screenshot and the press; a press that met the backdrop instead of
    a digit is tried again on the new digits."""
    for attempt in range(3):
        window = run.window(unit)
        shot = desktop.screenshot(f"before-drag-{unit}")
        grab = solid_ink_point(ink(shot, window.rect))
        missed = len(run.probe.backdrop_clicks())
        desktop.drag(grab, (grab[0] + dx, grab[1] + dy))
        time.sleep(0.3)
        if len(run.probe.backdrop_clicks()) == missed:
            return window
    raise AssertionError(f"could not grab the {unit} window on a digit")


def test_drag_moves_the_window_and_saves_its_rectangle(horix, desktop):
    run = horix.start()
    untouched = {u: run.read_bytes(run.settings_path(u)) for u in UNITS if u != "Hours"}
    before = run.settings("Hours")

    old = drag_window(run, desktop, "Hours", 150, 230)

    # The point under the cursor stays where the window was grabbed. A busy
    # machine (or Wine under emulation) may take a moment to move it.
    target = (old.rect.left + 150, old.rect.top + 230)
    moved = wait_until(lambda: next((w for w in [run.window("Hours")]
                                     if w.rect.top_left == target), None),
                       10, f"the Hours window at {target}")
    assert (moved.rect.width, moved.rect.height) == (old.rect.width, old.rect.height)
    after = wait_until(lambda: next((r for r in [run.settings("Hours")]
                                     if r.rect == moved.rect), None),
                       10, "the Hours file to hold the moved rectangle")
    assert after.rect == moved.rect
    assert (after.colour, after.font) == (before.colour, before.font)
    for unit, data in untouched.items():
        assert run.read_bytes(run.settings_path(unit)) == data, unit


@EMULATED_DRAWING_GAP
def test_next_start_puts_every_window_back_where_it_was_left(horix, desktop):
    run = horix.start()
    drag_window(run, desktop, "Hours", 40, 300)
    drag_window(run, desktop, "Seconds", 300, 420)
    left_at = {u: run.window(u).rect.top_left for u in UNITS}
    assert left_at["Hours"] != FIRST_RUN_OFFSET["Hours"]
    assert left_at["Seconds"] != FIRST_RUN_OFFSET["Seconds"]
    for unit in UNITS:
        assert run.settings(unit).rect.top_left == left_at[unit], unit
    run.stop()
    assert run.exit_code == 0

    again = horix.start(folder=run.folder)

    corners = {w.rect.top_left: w for w in again.display_windows()}
    assert sorted(corners) == sorted(left_at.values()), (corners, left_at)
    assert sorted(again.unit_hwnd) == sorted(UNITS)
    for unit in UNITS:
        assert again.window(unit).rect.top_left == left_at[unit], unit


@EMULATED_DRAWING_GAP
def test_a_tick_in_the_middle_of_a_drag_draws_where_the_window_was_dragged(horix, desktop):
    run = horix.start()
    for attempt in range(3):
        old = run.window("Seconds")
        grab = solid_ink_point(ink(desktop.screenshot("before-hold"), old.rect))
        missed = len(run.probe.backdrop_clicks())
        desktop.move(*grab)
        desktop.press()
        if len(run.probe.backdrop_clicks()) == missed:
            break
        desktop.release()
    else:
        raise AssertionError("could not grab the Seconds window on a digit")
    try:
        for i in range(1, 9):
            desktop.move(grab[0] + 15 * i, grab[1] + 20 * i)
        dragged = (old.rect.left + 120, old.rect.top + 160)
        wait_until(lambda: run.window("Seconds").rect.top_left == dragged, 5,
                   "the window to follow the cursor")
        # Still held: the next change of the number redraws the window, and
        # it stays where it was dragged.
        held = run.window("Seconds")
        digits = ink(desktop.screenshot("held"), held.rect)
        wait_until(lambda: ink(desktop.screenshot("held-tick"), run.window("Seconds").rect)
                   != digits, 3, "the seconds to change during the drag", interval=0.2)
        assert run.window("Seconds").rect.top_left == dragged
    finally:
        desktop.release()
    # The release saves the rectangle the window has now.
    wait_until(lambda: run.settings("Seconds").rect == run.window("Seconds").rect, 5,
               "the release to save the window's rectangle")
    assert run.settings("Seconds").rect.top_left == dragged
