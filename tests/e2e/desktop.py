"""The user's side of the screen: real X input with xdotool, and what X
shows (screenshots, focus, the window under the pointer) through x_display,
the X layer the benchmark uses too, on the Xvfb display that Wine draws on.
With no window manager and no Wine virtual desktop, X root coordinates are
Windows screen coordinates."""
import array
import os
import subprocess
import sys
import time

import x_display


def _run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def _packed(colour):
    r, g, b = colour
    return 0xFF000000 | (b << 16) | (g << 8) | r


def _unpacked(value):
    return (value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF)


class Screenshot:
    """The whole screen, one 32-bit value per pixel (0xFFBBGGRR)."""

    def __init__(self, width, height, pixels, path=None):
        self.width = width
        self.height = height
        self._pixels = pixels
        self.path = path

    def pixel(self, x, y):
        return _unpacked(self._pixels[y * self.width + x])

    def pixels(self, rect):
        """(x, y, (r, g, b)) for every pixel of `rect` that is on screen."""
        for y in range(max(rect.top, 0), min(rect.bottom, self.height)):
            row = y * self.width
            for x in range(max(rect.left, 0), min(rect.right, self.width)):
                yield x, y, _unpacked(self._pixels[row + x])

    def count(self, colour):
        """How many pixels of the whole screen have exactly `colour`."""
        return self._pixels.count(_packed(colour))


class Desktop:
    # Time Wine needs to turn an X event into a window message and act on it.
    SETTLE = 0.15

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
    def move(self, x, y):
        _run("xdotool", "mousemove", str(x), str(y))
        time.sleep(self.SETTLE)

    def click(self, x, y, button=1):
        self.move(x, y)
        _run("xdotool", "click", str(button))
        time.sleep(self.SETTLE)

    def click_here(self, button=1):
        _run("xdotool", "click", str(button))
        time.sleep(self.SETTLE)

    def window_under_pointer(self):
        """The X window the pointer is over (a child of the root window)."""
        return self.screen.window_under_pointer()

    def press(self, button=1):
        _run("xdotool", "mousedown", str(button))
        time.sleep(self.SETTLE)

    def release(self, button=1):
        _run("xdotool", "mouseup", str(button))
        time.sleep(self.SETTLE)

    def drag(self, start, end, steps=8, button=1):
        """Presses at `start`, moves to `end` in `steps` steps, releases."""
        self.move(*start)
        self.press(button)
        (x0, y0), (x1, y1) = start, end
        for i in range(1, steps + 1):
            _run("xdotool", "mousemove", str(x0 + (x1 - x0) * i // steps),
                 str(y0 + (y1 - y0) * i // steps))
            time.sleep(0.05)
        time.sleep(self.SETTLE)
        self.release(button)

    # Keyboard ------------------------------------------------------------
    def key(self, name):
        _run("xdotool", "key", name)
        time.sleep(self.SETTLE)

    def type_text(self, text):
        """Types `text` on the keyboard, one key per character."""
        _run("xdotool", "type", "--delay", "30", text)
        time.sleep(self.SETTLE)

    def x_focus(self):
        """The X window that has the keyboard focus."""
        return self.screen.focus()

    def x_viewable(self, xid):
        """Whether the X window `xid` is on the screen now (mapped, with
        every parent mapped)."""
        out = subprocess.run(["xwininfo", "-id", str(xid)], capture_output=True, text=True)
        return out.returncode == 0 and "IsViewable" in out.stdout

    def x_root(self):
        """The root window of the screen."""
        return self.screen.root

    # Screen --------------------------------------------------------------
    def screenshot(self, name="screen"):
        """Takes the whole screen; keeps a PNG of it in the shots folder."""
        self._shot_number += 1
        path = os.path.join(self.shots_dir, f"{self._shot_number:02d}-{name}.png")
        screen = self.screen
        width, height = screen.width, screen.height
        bgrx = screen.grab(0, 0, width, height)
        assert len(bgrx) == width * height * 4
        rgba = bytearray(len(bgrx))
        rgba[0::4] = bgrx[2::4]
        rgba[1::4] = bgrx[1::4]
        rgba[2::4] = bgrx[0::4]
        rgba[3::4] = b"\xff" * (width * height)
        _run("convert", "-size", f"{width}x{height}", "-depth", "8", "rgba:-", path,
             input=bytes(rgba))
        pixels = array.array("I")
        assert pixels.itemsize == 4
        pixels.frombytes(rgba)
        if sys.byteorder != "little":
            pixels.byteswap()
        return Screenshot(width, height, pixels, path)

    def crop(self, shot, rect, path):
        """Writes the part `rect` of `shot` to the PNG file `path`."""
        left, top = max(rect.left, 0), max(rect.top, 0)
        width = min(rect.right, shot.width) - left
        height = min(rect.bottom, shot.height) - top
        _run("convert", shot.path, "-crop", f"{width}x{height}+{left}+{top}", "+repage",
             path)
        return path
