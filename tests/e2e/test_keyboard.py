"""The keyboard: Escape closes the window that has the focus and no other;
the process ends, with exit code 0, when the last window has closed. Enter
does nothing."""
import os

from harness.records import UNITS
from harness.waiting import wait_until


def test_escape_closes_only_the_focused_window_and_the_last_ends_the_process(horix, desktop):
    run = horix.start()
    open_units = list(UNITS)
    for unit in ("Minutes", "Days", "Seconds", "Hours"):
        run.focus_by_click(unit)
        desktop.key("Escape")
        open_units.remove(unit)
        if not open_units:
            break
        # The window hides at once; under Wine 8 without a window manager
        # its thread takes about two seconds more to destroy it and end
        # (Wine 10: under 0.2 s).
        wait_until(lambda: run.window(unit) is None, 10, f"the {unit} window to go")
        still = {w.hwnd for w in run.display_windows()}
        assert still == {run.unit_hwnd[u] for u in open_units}
        assert run.running(), f"the process ended with {open_units} still open"

    assert run.wait_exit(timeout=10) == 0


def test_enter_changes_nothing(horix, desktop):
    run = horix.start()
    path = run.settings_path("Hours")

    def click_and_wait_for_its_save(what):
        saved_at = os.stat(path).st_mtime_ns
        run.click_digit("Hours", lambda: os.stat(path).st_mtime_ns != saved_at, what)

    # A first left click saves the window as it is drawn (the first run
    # stored the size it came up with).
    click_and_wait_for_its_save("the first click to save the Hours file")
    window = run.focus_by_click("Hours")
    files = {u: run.read_bytes(run.settings_path(u)) for u in UNITS}
    # Corners, not sizes: the seconds window changes width with its digits.
    windows = {w.hwnd: w.rect.top_left for w in run.windows() if w.visible}

    desktop.key("Return")
    # A left click after it saves the same bytes again: once that save is
    # seen, the window's thread has dealt with Enter, which came first.
    click_and_wait_for_its_save("the click after Enter to save the Hours file")

    assert {w.hwnd: w.rect.top_left for w in run.windows() if w.visible} == windows
    assert {u: run.read_bytes(run.settings_path(u)) for u in UNITS} == files
    assert run.probe.focus(window.tid)["focus"] == window.hwnd
    assert run.running()
