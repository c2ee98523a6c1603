"""The settings dialog "设置", driven with the real mouse and keyboard, and
the platform's font and colour choosers it opens."""
import datetime

from wine_deviations import KEYS_UNDER_THE_POINTER

from .constants import COLOUR_BUTTON, FONT_BUTTON, IDOK
from .waiting import wait_until

CAPTION = "设置"

# The platform's colour chooser: the grid of 8 x 6 basic colours.
BASIC_COLOURS = 720
BLUE_CELL, GREEN_CELL, WHITE_CELL = (3, 4), (3, 2), (5, 7)  # (row, column)
CHOOSER_UNFOLD = 719  # the colour chooser's button that unfolds its right half
CHOOSER_SAMPLE = 709  # there, the sample of the current colour
CUSTOM_COLOURS = 721  # the colour chooser's grid of 2 x 8 custom colours
ADD_CUSTOM_COLOUR = 712  # its button that adds the current colour there
FONT_CHOOSER_COLOURS = 1139  # the font chooser's list of colours
FONT_CHOOSER_SAMPLE = 1092  # and its sample text
FONT_CHOOSER_STRIKE_OUT, FONT_CHOOSER_UNDERLINE = 1040, 1041  # its two effects


def moment(picker):
    return datetime.datetime(picker["year"], picker["month"], picker["day"],
                             picker["hour"], picker["minute"], picker["second"])


class SettingsDialog:
    """One open settings dialog and the display window it belongs to."""

    def __init__(self, run, desktop, unit, window, dialog):
        self.run = run
        self.probe = run.probe
        self.desktop = desktop
        self.unit = unit
        self.owner = window
        self.window = dialog
        self.hwnd = dialog.hwnd

    def control(self, control_id, hwnd=None):
        control = self.probe.control(hwnd or self.hwnd, control_id)
        assert control is not None, f"no control {control_id}"
        return control

    def picker(self, control_id):
        value = self.probe.picker(self.control(control_id).hwnd)
        assert value["valid"], f"picker {control_id} holds no value"
        return moment(value)

    def focus(self):
        return self.probe.focus(self.window.tid)

    # Keyboard -------------------------------------------------------------
    # With no window manager X keeps its input focus on the pointer's root,
    # so keys go to the window under the pointer: the pointer rests on a
    # bare spot of the dialog, below its OK button, while keys are pressed
    # (keys_under_the_pointer).
    def bare_spot(self):
        ok = self.control(IDOK).rect
        return ok.centre[0], min(ok.bottom + 25, self.window.client.bottom - 5)

    def activate(self):
        """Clicks the bare spot and waits for the keyboard to come to the
        dialog."""
        self.desktop.click(*self.bare_spot())
        wait_until(lambda: self.focus()["foreground"] == self.hwnd, 5,
                   f"the dialog of {self.unit} to get the keyboard")

    def key(self, name):
        self.ready_for_key()
        self.desktop.key(name)

    def start_key(self, name):
        """As key, but returns as the key starts to be pressed, with the
        xdotool process that presses it (Desktop.start_key)."""
        self.ready_for_key()
        return self.desktop.start_key(name)

    def ready_for_key(self):
        """The keyboard on the dialog, the pointer on its bare spot."""
        if self.focus()["foreground"] != self.hwnd:
            self.activate()
        KEYS_UNDER_THE_POINTER.use()
        self.desktop.move(*self.bare_spot())

    def tab_to(self, control_id):
        """Presses Tab until `control_id` has the focus, each time waiting
        for the focus to move on."""
        target = self.control(control_id).hwnd
        for _ in range(8):
            now = self.focus()["focus"]
            if now == target:
                return
            self.key("Tab")
            wait_until(lambda: self.focus()["focus"] != now, 5, "Tab to move the focus")
        raise AssertionError(f"Tab never reached control {control_id}")

    def step_picker(self, control_id, key, times=1):
        """Moves the first field of a picker with the arrow keys, as a user
        does: Tab to it, Right to select its first field, then `key`, each
        time waiting for the picker's value to change."""
        self.tab_to(control_id)
        self.key("Right")
        for _ in range(times):
            before = self.picker(control_id)
            self.key(key)
            wait_until(lambda: self.picker(control_id) != before, 5,
                       f"{key} to change picker {control_id}")
        return self.picker(control_id)

    # Choosers --------------------------------------------------------------
    def open_chooser(self, button):
        """Clicks FONT_BUTTON or COLOUR_BUTTON; returns the chooser."""
        self.desktop.click(*self.control(button).rect.centre)
        return self.chooser()

    def chooser(self):
        """The font or colour chooser open over this dialog."""
        def found():
            return next((w for w in self.run.windows()
                         if w.owner == self.hwnd and w.visible), None)
        chooser = wait_until(found, 10, "a chooser over the settings dialog")
        wait_until(lambda: self.probe.focus(chooser.tid)["foreground"] == chooser.hwnd, 5,
                   "the chooser to get the keyboard")
        assert not self.probe.window(self.hwnd).enabled, "the chooser is not modal"
        return chooser

    def unfold(self, chooser):
        """Unfolds the colour chooser's right half and waits until it shows:
        a click meant for it before then would meet what lies beside the
        folded chooser."""
        self.desktop.click(*self.control(CHOOSER_UNFOLD, chooser.hwnd).rect.centre)

        def unfolded():
            add = self.control(ADD_CUSTOM_COLOUR, chooser.hwnd)
            shown = self.desktop.x_rect(chooser.x11) if chooser.x11 else None
            return add.visible and (shown is None or shown.right >= add.rect.right)
        wait_until(unfolded, 10, "the colour chooser to unfold")

    def close_chooser(self, chooser, control_id):
        self.desktop.click(*self.control(control_id, chooser.hwnd).rect.centre)
        wait_until(lambda: self.probe.window(chooser.hwnd) is None, 10, "the chooser to close")

    def choose_font(self, face, points, effects=()):
        """Font button; in the chooser, types the face (the face box has
        the focus and its text selected; None keeps the window's face and
        style), tabs past the style box to the size box and types the size,
        clicks each of `effects` (FONT_CHOOSER_STRIKE_OUT,
        FONT_CHOOSER_UNDERLINE); OK."""
        chooser = self.open_chooser(FONT_BUTTON)
        self.desktop.move(*chooser.rect.centre)  # keys go where the pointer is
        if face is not None:
            self.desktop.type_text(face)
        self.desktop.key("Tab")
        self.desktop.key("Tab")
        self.desktop.type_text(str(points))
        for box in effects:
            self.desktop.click(*self.control(box, chooser.hwnd).rect.centre)
        self.close_chooser(chooser, IDOK)

    def choose_size(self, points):
        """A new size in the font chooser, the face and style the window's
        own (choose_font)."""
        self.choose_font(None, points)

    def basic_colour_point(self, chooser, cell):
        """Where the colour chooser shows the basic colour `cell` (row,
        column of its 8 x 6 grid)."""
        grid = self.control(BASIC_COLOURS, chooser.hwnd).rect
        row, column = cell
        return (grid.left + (2 * column + 1) * grid.width // 16,
                grid.top + (2 * row + 1) * grid.height // 12)

    def choose_basic_colour(self, cell, button=IDOK):
        """Colour button; in the chooser, clicks one cell of the basic
        colours, then `button` (OK or Cancel)."""
        chooser = self.open_chooser(COLOUR_BUTTON)
        self.desktop.click(*self.basic_colour_point(chooser, cell))
        self.close_chooser(chooser, button)

    # Closing ---------------------------------------------------------------
    def is_open(self):
        window = self.probe.window(self.hwnd)
        return window is not None and window.visible

    def escape(self):
        """Closes the dialog with Escape, and waits until it has gone."""
        self.key("Escape")
        self.wait_closed()

    def click_ok(self, reports=False):
        self.desktop.click(*self.control(IDOK).rect.centre)
        self.wait_closed(reports)

    def wait_closed(self, reports=False):
        """Waits for the dialog to go and, unless message boxes that the
        window owns are expected, for the window to be enabled again."""
        wait_until(lambda: self.probe.window(self.hwnd) is None, 10, "the settings dialog to go")
        if not reports:
            self.wait_owner_enabled()

    def wait_owner_enabled(self):
        wait_until(lambda: self.probe.window(self.owner.hwnd).enabled, 5,
                   f"the {self.unit} window to be enabled again")


def open_settings(run, desktop, unit):
    """Right-clicks a digit of `unit`'s window and returns the dialog that
    opens."""
    window = run.window(unit)

    def dialog():
        return next((w for w in run.probe.find(CAPTION, run.pid)
                     if w.visible and w.owner == window.hwnd), None)
    found = run.click_digit(unit, dialog, f"the settings dialog of {unit}", button=3)
    return SettingsDialog(run, desktop, unit, window, found)
