"""The keyboard: Escape closes the window that has the focus and no other;
the process ends, with exit code 0, when the last window has closed. Enter
does nothing."""
import time

from horix_process import EMULATED_DRAWING_GAP, wait_until
from records import UNITS
from screen_check import ink, solid_ink_point


def digit_point(run, desktop, window, name):
    """A point inside a stroke of `window`'s digits as X shows them now.
    Waits for them: when another window has just closed, X may show the
    others only once their threads have drawn them again (slow when the
    32-bit Wine loader runs under qemu-i386)."""
    def point():
        try:
            return solid_ink_point(ink(desktop.screenshot(name), window.rect))
        except AssertionError:
            return None
    return wait_until(point, 10, f"the digits of window {window.hwnd} on the screen",
                      interval=0.2)


def focus_by_click(run, desktop, unit):
    """Clicks a digit of `unit`'s window and waits for the keyboard focus
    (with no window manager it follows a click only after a short delay).
    Under Wine with no window manager a click may also leave the X focus
    on another window of the program (seen with the 32-bit Wine loader
    under qemu-i386): then another number is clicked with the middle
    button, which does nothing else, and this one again, as a user would."""
    for attempt in range(4):
        window = run.window(unit)
        point = digit_point(run, desktop, window, f"focus-{unit}")
        missed = len(run.probe.backdrop_clicks())
        desktop.click(*point)
        if len(run.probe.backdrop_clicks()) != missed:
            continue
        try:
            run.focus_window(window.hwnd)
            return window
        except AssertionError:
            others = [w for w in (run.window(u) for u in UNITS if u != unit) if w]
            if others:
                desktop.click(*digit_point(run, desktop, others[0], f"focus-away-from-{unit}"),
                              button=2)
    raise AssertionError(f"could not give the {unit} window the keyboard focus")


@EMULATED_DRAWING_GAP
def test_escape_closes_only_the_focused_window_and_the_last_ends_the_process(horix, desktop):
    run = horix.start()
    open_units = list(UNITS)
    for unit in ("Minutes", "Days", "Seconds", "Hours"):
        focus_by_click(run, desktop, unit)
        desktop.key("Escape")
        open_units.remove(unit)
        if not open_units:
            break
        run.wait_display_windows(len(open_units), timeout=5)
        # The window hides at once; under Wine 8 without a window manager
        # its thread takes about two seconds more to destroy it and end
        # (Wine 10: under 0.2 s).
        wait_until(lambda: run.window(unit) is None, 5, f"the {unit} window to go")
        still = {w.hwnd for w in run.display_windows()}
        assert still == {run.unit_hwnd[u] for u in open_units}
        assert run.running(), f"the process ended with {open_units} still open"

    assert run.wait_exit(timeout=10) == 0


def test_enter_changes_nothing(horix, desktop):
    run = horix.start()
    window = focus_by_click(run, desktop, "Hours")
    time.sleep(0.3)  # the click's own save is done
    files = {u: run.read_bytes(run.settings_path(u)) for u in UNITS}
    # Corners, not sizes: the seconds window changes width with its digits.
    windows = {w.hwnd: w.rect.top_left for w in run.windows() if w.visible}

    desktop.key("Return")
    time.sleep(0.8)

    assert {w.hwnd: w.rect.top_left for w in run.windows() if w.visible} == windows
    assert {u: run.read_bytes(run.settings_path(u)) for u in UNITS} == files
    assert run.probe.focus(window.tid)["focus"] == window.hwnd
    assert run.running()
