#!/usr/bin/env python3
"""Draws the program icon (res/horix.ico): a red clock face with two hands,
at 16, 32 and 48 pixels, 32-bit with alpha. Run again after changing it."""
import math
import struct
import sys


def pixel(size, x, y):
    c = (size - 1) / 2.0
    dx, dy = x - c, y - c
    r = math.hypot(dx, dy)
    outer = size * 0.47
    ring = max(1.0, size * 0.09)
    red = (0x20, 0x20, 0xE0, 0xFF)      # BGRA
    face = (0xFF, 0xFF, 0xFF, 0xFF)
    dark = (0x30, 0x30, 0x30, 0xFF)
    if r > outer:
        return (0, 0, 0, 0)
    if r > outer - ring:
        return red
    hand = max(1.0, size / 16.0)
    # Hour hand up to twelve, minute hand toward four.
    if abs(dx) <= hand / 2 + 0.01 and -outer * 0.6 <= dy <= 0.5:
        return dark
    ang = math.radians(30)
    ux, uy = math.cos(ang), math.sin(ang)
    along = dx * ux + dy * uy
    across = abs(-dx * uy + dy * ux)
    if 0 <= along <= outer * 0.7 and across <= hand / 2 + 0.01:
        return red
    return face


def image(size):
    rows = []
    for y in reversed(range(size)):      # bottom-up
        rows.append(b"".join(bytes(pixel(size, x, y)) for x in range(size)))
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    andmask = b"\0" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(xor) + len(andmask), 0, 0, 0, 0)
    return header + xor + andmask


def main(path):
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res/horix.ico")
