"""Dragging with the real mouse: the window follows the cursor, the file's
rectangle then matches the window, and the next start puts every window
back where it was left."""
from harness.number_reader import NumberReader, Style, wait_for_the_next_number
from harness.records import FIRST_RUN_OFFSET, SETTINGS_FILE, UNITS
from harness.waiting import wait_until


def test_drag_moves_the_window_and_saves_its_rectangle(horix, desktop):
    run = horix.start()
    untouched = {u: run.read_bytes(run.settings_path(u)) for u in UNITS if u != "Hours"}
    before = run.settings("Hours")

    old, move = run.drag("Hours", 150, 230)

    assert move == (150, 230)
    moved = run.window("Hours")
    assert moved.rect.top_left == (old.rect.left + 150, old.rect.top + 230)
    assert (moved.rect.width, moved.rect.height) == (old.rect.width, old.rect.height)
    after = run.settings("Hours")
    assert after.rect == moved.rect
    assert (after.colour, after.font) == (before.colour, before.font)
    for unit, data in untouched.items():
        assert run.read_bytes(run.settings_path(unit)) == data, unit


def test_next_start_puts_every_window_back_where_it_was_left(horix, desktop):
    run = horix.start()
    run.drag("Hours", 40, 300)
    run.drag("Seconds", 300, 420)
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


def test_a_tick_in_the_middle_of_a_drag_draws_where_the_window_was_dragged(horix, desktop):
    run = horix.start()
    old, grab = run.press_digit("Seconds")
    try:
        desktop.glide(grab, (grab[0] + 120, grab[1] + 160))
        dragged = (old.rect.left + 120, old.rect.top + 160)
        wait_until(lambda: run.window("Seconds").rect.top_left == dragged, 10,
                   "the window to follow the cursor")
        # Still held: the next change of the number redraws the window, and
        # it stays where it was dragged.
        wait_for_the_next_number(NumberReader(run.probe), desktop.screen,
                                 lambda: run.shown_rect("Seconds"),
                                 Style.of_settings(run.read_bytes(SETTINGS_FILE["Seconds"])),
                                 "the next second drawn during the drag")
        assert run.window("Seconds").rect.top_left == dragged
    finally:
        desktop.release()
    # The release saves the rectangle the window has now.
    wait_until(lambda: run.settings("Seconds").rect == run.window("Seconds").rect, 10,
               "the release to save the window's rectangle")
    assert run.settings("Seconds").rect.top_left == dragged
