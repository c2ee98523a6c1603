"""Which number a number window shows, read off the screen.

The probe draws any text as a number window draws its number: the window's
own font (the LOGFONTW of its settings file) and colour, on the key colour,
with the same GDI calls, under the same Wine, so a drawing matches the
window's pixel for pixel. Every key-colour pixel is transparent on screen,
where the backdrop shows through; the probe gives those as the backdrop's
colour, so a drawing can be held against X's pixels as they are.

Reading a window: its text is FormatValue's " %02d ", so after the width
of a space each character sits in a cell as wide as its advance. The probe
draws each of the eleven characters (0-9 and the minus sign) once per
style; the reader walks the cells from the left and takes, in each, the
character whose drawing matches the screen there. What it reads counts
only when the drawing of the whole text it read matches the whole window,
pixel for pixel, size included: a window that shows 59 is then never read
as 58, nor -1 as 1.
"""
from typing import NamedTuple, Optional

from .ink import BACKDROP_COLORREF
from .waiting import wait_until

CHARACTERS = "0123456789-"
EXTRA_WIDTH = 5  # the window's image is 5 pixels wider than its text
LONGEST_NUMBER = 11  # -2147483648


def format_value(value: int) -> str:
    """The text of a number as a window draws it: " %02d "."""
    return f" {value:02d} "


class Style(NamedTuple):
    """How a window draws: its LOGFONTW (92 bytes) and text colour."""
    logfont: bytes
    colour: int

    @classmethod
    def of_settings(cls, record: bytes) -> "Style":
        """The style a 112-byte settings record holds."""
        return cls(bytes(record[20:112]), int.from_bytes(record[16:20], "little"))


class Image(NamedTuple):
    """Pixels as red, green, blue bytes, top row first."""
    width: int
    height: int
    rgb: bytes

    def row(self, y, left, right):
        """The bytes of row `y` from column `left` up to `right`."""
        start = (y * self.width + left) * 3
        return self.rgb[start:start + (right - left) * 3]


class Drawing(NamedTuple):
    image: Image
    extent: int  # the text's own width


class Reading(NamedTuple):
    """What the reader made of a window: the characters it read between the
    two spaces (None when it could not place them in the window's width)
    and whether the drawing of that text is exactly the window."""
    text: Optional[str]
    exact: bool

    @property
    def value(self) -> Optional[int]:
        """The number read, when the text drawn is exactly the window."""
        try:
            return int(self.text) if self.exact else None
        except ValueError:  # a minus sign in the middle, say
            return None

    def __str__(self):
        if self.text is None:
            return "nothing readable"
        return self.text if self.exact else f"{self.text!r} (not an exact match)"


class _Glyph(NamedTuple):
    advance: int
    left: int  # the columns it is compared on, from its pen position
    right: int
    drawing: Image  # " c " drawn
    pen: int  # where c's pen position lies in `drawing`


def screen_image(screen, rect) -> Image:
    """What X shows in `rect`, as an Image (see x_display.Screen.grab)."""
    bgrx = screen.grab(rect.left, rect.top, rect.width, rect.height)
    count = len(bgrx) // 4
    rgb = bytearray(count * 3)
    rgb[0::3] = bgrx[2::4]
    rgb[1::3] = bgrx[1::4]
    rgb[2::3] = bgrx[0::4]
    if count != rect.width * rect.height:  # partly off the screen
        return Image(0, 0, b"")
    return Image(rect.width, rect.height, bytes(rgb))


class NumberReader:
    def __init__(self, probe, shows_through=BACKDROP_COLORREF):
        self.probe = probe
        self.shows_through = shows_through
        self._drawings = {}
        self._glyphs = {}

    def drawing(self, style: Style, text: str) -> Drawing:
        """`text` as a window of `style` draws it, on the backdrop."""
        key = (style, text)
        if key not in self._drawings:
            answer = self.probe.ask("text-image", style.logfont.hex(), style.colour,
                                    self.shows_through, text)
            image = Image(answer["width"], answer["height"], bytes.fromhex(answer["rgb"]))
            self._drawings[key] = Drawing(image, answer["extent"])
        return self._drawings[key]

    def shows(self, image: Image, style: Style, value: int) -> bool:
        """Whether `image` is exactly `value` as a window of `style` draws it."""
        return image == self.drawing(style, format_value(value)).image

    def read(self, image: Image, style: Style) -> Reading:
        space = self.drawing(style, " ").extent
        glyphs = self._glyphs_of(style)
        end = image.width - EXTRA_WIDTH - space  # where the trailing space starts
        text = ""
        pen = space
        if image.height != self.drawing(style, " ").image.height:
            return Reading(None, False)
        while pen < end and len(text) < LONGEST_NUMBER:
            fits = [c for c, g in glyphs.items() if pen + g.advance <= end]
            if not fits:
                break
            best = min(fits, key=lambda c: self._difference(image, pen, glyphs[c]))
            text += best
            pen += glyphs[best].advance
        if pen != end or not text:
            return Reading(None, False)
        return Reading(text, image == self.drawing(style, f" {text} ").image)

    def _glyphs_of(self, style):
        if style not in self._glyphs:
            space = self.drawing(style, " ").extent
            shown = self.shows_through
            background = bytes((shown & 0xFF, shown >> 8 & 0xFF, shown >> 16 & 0xFF))
            glyphs = {}
            for c in CHARACTERS:
                drawn = self.drawing(style, f" {c} ")
                advance = drawn.extent - 2 * space
                image = drawn.image
                inked = [x for x in range(image.width)
                         if any(image.row(y, x, x + 1) != background
                                for y in range(image.height))]
                left = min([0] + [x - space for x in inked])
                right = max([advance] + [x + 1 - space for x in inked])
                glyphs[c] = _Glyph(advance, max(left, -space), right, image, space)
            self._glyphs[style] = glyphs
        return self._glyphs[style]

    @staticmethod
    def _difference(image, pen, glyph):
        """Rows in which `glyph` at `pen` differs from `image`."""
        left = max(pen + glyph.left, 0)
        right = min(pen + glyph.right, image.width)
        offset = glyph.pen - pen
        return sum(1 for y in range(image.height)
                   if image.row(y, left, right)
                   != glyph.drawing.row(y, left + offset, right + offset))


def image_of(shot) -> Image:
    """A desktop.Screenshot as an Image."""
    rgba = shot.rgba()
    rgb = bytearray(len(rgba) // 4 * 3)
    rgb[0::3] = rgba[0::4]
    rgb[1::3] = rgba[1::4]
    rgb[2::3] = rgba[2::4]
    return Image(shot.width, shot.height, bytes(rgb))


def wait_for_the_next_number(reader, screen, rect_now, style, what, timeout=10.0):
    """Waits until X shows, in the rectangle `rect_now()` gives, a number
    drawn exactly in `style`, then until it shows another one so drawn (the
    window has drawn a new number since); returns the two. A look that
    matches no number (X may show a window's area black for a moment) does
    not count."""
    seen = []

    def two_numbers():
        value = reader.read(screen_image(screen, rect_now()), style).value
        if value is not None and (not seen or value != seen[0]):
            seen.append(value)
        return tuple(seen) if len(seen) == 2 else None
    try:
        return wait_until(two_numbers, timeout, what)
    except AssertionError as e:
        raise AssertionError(f"{e}: numbers read {seen}") from None
