"""Reading the digits of a number window off the screen. The tests put a
backdrop of one known colour behind every window, so each pixel inside a
number window is either the backdrop showing through or ink."""
from .probe_client import Rect
from .waiting import wait_until

# The backdrop: a colour no text colour or antialiasing here produces.
BACKDROP_RGB = (0, 96, 160)
BACKDROP_COLORREF = BACKDROP_RGB[0] | BACKDROP_RGB[1] << 8 | BACKDROP_RGB[2] << 16
KEY_RGB = (255, 255, 255)


def ink(shot, rect):
    """Every pixel of `rect` that is not the backdrop: {(x, y): rgb}."""
    return {(x, y): rgb for x, y, rgb in shot.pixels(rect) if rgb != BACKDROP_RGB}


def bounding_box(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Rect(min(xs), min(ys), max(xs) + 1, max(ys) + 1)


def solid_ink_point(ink_pixels):
    """An ink pixel whose eight neighbours are ink too (inside a stroke), so
    that a click there lands on the digit whatever the rounding."""
    for (x, y) in sorted(ink_pixels, key=lambda p: (p[1], p[0])):
        if all((x + dx, y + dy) in ink_pixels for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
            return (x, y)
    raise AssertionError("no solid stroke found among the digits")


def centre_pixel(pixels):
    """The ink pixel nearest the middle of the ink."""
    box = bounding_box(pixels)
    cx, cy = (box.left + box.right) / 2, (box.top + box.bottom) / 2
    return min(pixels, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)


def wait_for_digits(desktop, rect_now, what, timeout=10.0):
    """A point inside a stroke of the digits that X shows in the rectangle
    `rect_now()` gives (asked again on every look, as a window may move or
    change width), once they are there, and the look it was found in (a
    desktop.Screenshot). A window's first drawing, and its shape from the
    colour key, reach X a little after the window is shown (under
    qemu-i386 up to about 0.3 s), and again after it has moved: a single
    look right after start can find no ink. Digits whose strokes are too
    thin to have a pixel with ink all around give their middlemost pixel of
    ink. Polls plain grabs; keeps a picture of the last look only when the
    digits never came."""
    last = {}

    def look():
        rect = rect_now()
        shot = desktop.grab(rect)
        pixels = ink(shot, rect)
        last.update(shot=shot, rect=rect, pixels=pixels)
        try:
            return solid_ink_point(pixels), shot
        except AssertionError:
            if pixels:  # strokes a pixel or two wide: the one on them
                return centre_pixel(pixels), shot
            return None
    try:
        return wait_until(look, timeout, f"digits of {what}")
    except AssertionError:
        shot = last["shot"]
        if shot.width and shot.height:
            desktop.keep(shot, "no-digits")
        raise AssertionError(f"no digits of {what} on the screen after {timeout} s: "
                             f"{len(last['pixels'])} pixels of ink in {last['rect']} "
                             f"(last look: {shot.path})") from None


def gap_point(shot, ink_pixels):
    """A backdrop pixel between digits: in the middle of the widest run of
    ink-free columns that lies between inked columns, at the height of the
    middle of the ink. Falls back to a backdrop pixel inside the ink's box
    (the hole of a 0, say) surrounded by backdrop."""
    box = bounding_box(ink_pixels)
    inked = {x for x, _ in ink_pixels}
    best = None
    run_start = None
    for x in range(box.left, box.right + 1):
        if x not in inked and x < box.right:
            if run_start is None:
                run_start = x
        elif run_start is not None:
            if best is None or x - run_start > best[1] - best[0]:
                best = (run_start, x)
            run_start = None
    y = (box.top + box.bottom) // 2
    if best is not None and best[1] - best[0] >= 3:
        return ((best[0] + best[1]) // 2, y)
    for (x, yy) in [(x, yy) for yy in range(box.top, box.bottom) for x in range(box.left, box.right)]:
        if all((x + dx, yy + dy) not in ink_pixels
               for dx in (-1, 0, 1) for dy in (-1, 0, 1)) and \
                any(px < x for px, py in ink_pixels if py == yy) and \
                any(px > x for px, py in ink_pixels if py == yy):
            return (x, yy)
    raise AssertionError("no gap between the digits")
