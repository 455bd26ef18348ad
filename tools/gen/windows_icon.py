#!/usr/bin/env python3
"""Draws kelvara.exe's icon (src/viewer_win32/kelvara.ico) from the shapes of
the desktop entry's icon (dist/kelvara.svg): a page of script lines in the
engine's category colours and a blue disc with a white dollar mark. Sizes 16,
32, 48 and 64, 32-bit with alpha, smoothed by drawing at 4x and averaging.

usage: windows_icon.py OUT.ico
"""
import math
import struct
import sys

# (x, y, w, h, radius, colour) on the SVG's 128 x 128 grid.
RECTS = [
    (12, 8, 104, 112, 12, (0x2b, 0x2b, 0x3a)),
    (16, 12, 96, 104, 9, (0xff, 0xff, 0xff)),
    (24, 24, 22, 8, 4, (0xfc, 0x7f, 0x00)),
    (50, 24, 34, 8, 4, (0x9c, 0x00, 0x9c)),
    (34, 40, 16, 8, 4, (0x00, 0xfc, 0x00)),
    (54, 40, 40, 8, 4, (0xff, 0x00, 0x00)),
    (34, 56, 14, 8, 4, (0x00, 0x00, 0x78)),
    (52, 56, 26, 8, 4, (0x00, 0x00, 0xfc)),
    (24, 72, 48, 8, 4, (0x00, 0x93, 0x00)),
]
DISC = (90, 92, 22, (0x00, 0x00, 0xfc))


def in_round_rect(x, y, r):
    rx, ry, w, h, rad, _ = r
    if x < rx or y < ry or x > rx + w or y > ry + h:
        return False
    cx = min(max(x, rx + rad), rx + w - rad)
    cy = min(max(y, ry + rad), ry + h - rad)
    return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad


def in_dollar(x, y):
    """A white dollar mark in the disc: an S of two arcs and a bar."""
    cx, cy = DISC[0], DISC[1]
    dx, dy = x - cx, y - cy
    if abs(dx) <= 2 and abs(dy) <= 16:
        return True
    for oy, side in ((-6, -1), (6, 1)):
        d = math.hypot(dx, dy - oy)
        if 3.5 <= d <= 8.5:
            ang = math.degrees(math.atan2(dy - oy, dx))
            # the upper arc open at the lower right, the lower one at the upper left
            if side < 0 and not (0 < ang < 80):
                return True
            if side > 0 and not (-180 < ang < -100):
                return True
    return False


def colour_at(x, y):
    c = None
    for r in RECTS:
        if in_round_rect(x, y, r):
            c = r[5]
    if math.hypot(x - DISC[0], y - DISC[1]) <= DISC[2]:
        c = (0xff, 0xff, 0xff) if in_dollar(x, y) else DISC[3]
    return c


def image(size):
    ss = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    x = (px + (sx + 0.5) / ss) * 128 / size
                    y = (py + (sy + 0.5) / ss) * 128 / size
                    c = colour_at(x, y)
                    if c:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            a = n * 255 // (ss * ss)
            row.append((acc[0] // n, acc[1] // n, acc[2] // n, a) if n else (0, 0, 0, 0))
        rows.append(row)
    return rows


def bmp_entry(size):
    rows = image(size)
    head = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # alpha says it all
    return head + pixels + mask


def main():
    sizes = [16, 32, 48, 64]
    entries = [bmp_entry(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, e in zip(sizes, entries):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(e), offset)
        offset += len(e)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(entries))


if __name__ == "__main__":
    main()
