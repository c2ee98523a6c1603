"""The user's side of the screen: real X input with xdotool, and what X
shows (screenshots, focus, the window under the pointer) through x_display,
the X layer the benchmark uses too, on the Xvfb display that Wine draws on.
With no window manager and no Wine virtual desktop, X root coordinates are
Windows screen coordinates."""
import array
import os
import subprocess
import sys

from . import x_display
from .probe_client import Rect


def _run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def write_png(path, width, height, pixels, layout="rgba"):
    """Writes `pixels` (bytes, one `layout` group of 8-bit samples per
    pixel, row by row: "rgba" or "rgb") as the PNG file `path`; returns
    it."""
    _run("convert", "-size", f"{width}x{height}", "-depth", "8", f"{layout}:-", path,
         input=pixels)
    return path


def _packed(colour):
    r, g, b = colour
    return 0xFF000000 | (b << 16) | (g << 8) | r


def _unpacked(value):
    return (value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF)


class Screenshot:
    """The screen, or a part of it whose top-left corner is (left, top), one
    32-bit value per pixel (0xFFBBGGRR); coordinates are the screen's."""

    def __init__(self, width, height, pixels, path=None, left=0, top=0):
        self.width = width
        self.height = height
        self.left = left
        self.top = top
        self._pixels = pixels
        self.path = path

    def pixel(self, x, y):
        return _unpacked(self._pixels[(y - self.top) * self.width + x - self.left])

    def pixels(self, rect):
        """(x, y, (r, g, b)) for every pixel of `rect` that the shot holds."""
        for y in range(max(rect.top, self.top), min(rect.bottom, self.top + self.height)):
            row = (y - self.top) * self.width - self.left
            for x in range(max(rect.left, self.left), min(rect.right, self.left + self.width)):
                yield x, y, _unpacked(self._pixels[row + x])

    def rgba(self) -> bytes:
        """The pixels as red, green, blue and alpha bytes, top row first."""
        rgba = array.array("I", self._pixels)
        if sys.byteorder != "little":
            rgba.byteswap()
        return rgba.tobytes()

    def count(self, colour):
        """How many pixels of the whole screen have exactly `colour`."""
        return self._pixels.count(_packed(colour))


class Desktop:
    """Input goes to X at once and in order; nothing here waits for Wine to
    act on it. A test waits for the effect it needs (a window, a file, the
    focus, digits on the screen)."""

    def __init__(self, shots_dir):
        self.shots_dir = shots_dir
        self._shot_number = 0
        self._screen = None

    @property
    def screen(self):
        """The X display, opened on first use."""
        if self._screen is None:
            self._screen = x_display.Screen(os.environ["DISPLAY"])
        return self._screen

    # Mouse ---------------------------------------------------------------
    def park_pointer(self):
        """Puts the pointer in the screen's bottom-right corner, where no
        window of the program comes up, as the Windows tier does
        (scripts/tiers.sh, park_pointer): a window that came up under
        it made a thread of the program load its first X cursor, which
        under Wine with Debian's libX11 now and then hung on an X error
        meant for another thread."""
        self.move(self.screen.width - 1, self.screen.height - 1)

    def move(self, x, y):
        _run("xdotool", "mousemove", str(x), str(y))

    def click(self, x, y, button=1):
        self.move(x, y)
        _run("xdotool", "click", str(button))

    def click_here(self, button=1):
        _run("xdotool", "click", str(button))

    def window_under_pointer(self):
        """The X window the pointer is over (a child of the root window)."""
        return self.screen.window_under_pointer()

    def press(self, button=1):
        _run("xdotool", "mousedown", str(button))

    def release(self, button=1):
        _run("xdotool", "mouseup", str(button))

    def glide(self, start, end, steps=8):
        """Moves the pointer from `start` to `end` in `steps` steps, as a
        hand does while it drags."""
        (x0, y0), (x1, y1) = start, end
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)

    # Keyboard ------------------------------------------------------------
    def key(self, name):
        _run("xdotool", "key", name)

    def start_key(self, name):
        """Starts pressing `name` and returns at once, with the xdotool
        process that presses it (wait for it): for a test that must act
        while the program answers the key."""
        return subprocess.Popen(["xdotool", "key", name], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def type_text(self, text):
        """Types `text` on the keyboard, one key per character."""
        _run("xdotool", "type", "--delay", "30", text)

    def x_focus(self):
        """The X window that has the keyboard focus."""
        return self.screen.focus()

    def x_rect(self, xid):
        """Where X shows the top-level X window `xid`: left, top, right and
        bottom, or None when it is gone."""
        geometry = self.screen.geometry(xid)
        if geometry is None:
            return None
        x, y, width, height = geometry
        return Rect(x, y, x + width, y + height)

    def give_x_focus(self, xid):
        """What a click-to-focus window manager does when a window is
        clicked: X sends the keys to that window, wherever the pointer is.
        (The test display has no window manager, and Wine moves no X focus
        to a window it does not manage: X keeps PointerRoot and sends each
        key to the window under the pointer, so a key pressed over a pixel
        that a number's next digits leave transparent would go to the
        window beneath, and be lost.)"""
        self.screen.set_focus(xid)

    def x_viewable(self, xid):
        """Whether the X window `xid` is on the screen now (mapped, with
        every parent mapped)."""
        out = subprocess.run(["xwininfo", "-id", str(xid)], capture_output=True, text=True)
        return out.returncode == 0 and "IsViewable" in out.stdout

    # Screen --------------------------------------------------------------
    def grab(self, rect=None):
        """What X shows now in `rect` (the whole screen by default, and
        clipped to it), with no picture kept: cheap enough to poll."""
        screen = self.screen
        left, top = (0, 0) if rect is None else (max(rect.left, 0), max(rect.top, 0))
        right, bottom = ((screen.width, screen.height) if rect is None else
                         (min(rect.right, screen.width), min(rect.bottom, screen.height)))
        width, height = max(right - left, 0), max(bottom - top, 0)
        bgrx = screen.grab(left, top, width, height) if width and height else b""
        assert len(bgrx) == width * height * 4
        rgba = bytearray(len(bgrx))
        rgba[0::4] = bgrx[2::4]
        rgba[1::4] = bgrx[1::4]
        rgba[2::4] = bgrx[0::4]
        rgba[3::4] = b"\xff" * (width * height)
        pixels = array.array("I")
        assert pixels.itemsize == 4
        pixels.frombytes(rgba)
        if sys.byteorder != "little":
            pixels.byteswap()
        return Screenshot(width, height, pixels, left=left, top=top)

    def keep(self, shot, name):
        """Writes `shot` as a PNG into the shots folder; returns it."""
        self._shot_number += 1
        shot.path = write_png(os.path.join(self.shots_dir, f"{self._shot_number:02d}-{name}.png"),
                              shot.width, shot.height, shot.rgba())
        return shot

    def screenshot(self, name="screen"):
        """Takes the whole screen; keeps a PNG of it in the shots folder."""
        return self.keep(self.grab(), name)

    def crop(self, shot, rect, path):
        """Writes the part `rect` of `shot` (a kept one) to the PNG file
        `path`."""
        left, top = max(rect.left, shot.left), max(rect.top, shot.top)
        width = min(rect.right, shot.left + shot.width) - left
        height = min(rect.bottom, shot.top + shot.height) - top
        left, top = left - shot.left, top - shot.top
        _run("convert", shot.path, "-crop", f"{width}x{height}+{left}+{top}", "+repage",
             path)
        return path
