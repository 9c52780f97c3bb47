#!/usr/bin/env python3
"""Draws Kestrova's icon and writes it as a Windows .ico file.

The icon is a sealed envelope: a white body with a black outline, the
flap's edges in navy, the lower folds in grey, a red seal where the flap
closes and a grey shadow below and to the right. The file holds three
images, in this order: 32x32 in 2 colours (1 bit per pixel), 32x32 in the
16 standard colours (4 bits per pixel) and 16x16 in the 16 colours.

  make_icon.py OUTPUT.ico
"""

import struct
import sys

# The 16 colours of the standard Windows palette, as (red, green, blue).
PALETTE_16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
PALETTE_2 = [(0x00, 0x00, 0x00), (0xFF, 0xFF, 0xFF)]

BLACK, MAROON, NAVY, GREY, SILVER, RED, WHITE = 0, 1, 4, 8, 7, 9, 15


def line(grid, x0, y0, x1, y1, colour):
    """Bresenham's line from (x0, y0) to (x1, y1), both ends included."""
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        grid[y0][x0] = colour
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def envelope(size):
    """The design at `size` pixels square: rows top to bottom of palette
    indices, None where the icon is transparent."""
    s = size / 32.0
    grid = [[None] * size for _ in range(size)]
    left, right = round(2 * s), round(28 * s)
    top, bottom = round(7 * s), round(24 * s)
    for y in range(top + 1, bottom + 2):  # shadow, one pixel off
        grid[y][right + 1] = GREY
    for x in range(left + 1, right + 2):
        grid[bottom + 1][x] = GREY
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            grid[y][x] = BLACK if edge else WHITE
    mid_x, fold_y = (left + right) // 2, round(16 * s)
    line(grid, left + 1, bottom - 1, mid_x - round(3 * s), fold_y, GREY)
    line(grid, right - 1, bottom - 1, mid_x + round(3 * s), fold_y, GREY)
    line(grid, left + 1, top + 1, mid_x, fold_y, NAVY)
    line(grid, right - 1, top + 1, mid_x, fold_y, NAVY)
    radius = max(1, round(3 * s))
    for y in range(fold_y - radius, fold_y + radius + 1):
        for x in range(mid_x - radius, mid_x + radius + 1):
            d = (x - mid_x) ** 2 + (y - fold_y) ** 2
            if d <= radius * radius:
                grid[y][x] = RED if d < (radius - 0.5) ** 2 else MAROON
    return grid


def to_two_colours(grid):
    """White and silver stay white; every other colour becomes black."""
    return [[None if c is None else (1 if c in (WHITE, SILVER) else 0)
             for c in row] for row in grid]


def row_bytes(bits, width):
    return ((width * bits + 31) // 32) * 4


def pack_row(values, bits, width):
    out = bytearray(row_bytes(bits, width))
    per_byte = 8 // bits
    for x, v in enumerate(values):
        shift = 8 - bits * (x % per_byte + 1)
        out[x // per_byte] |= (v & ((1 << bits) - 1)) << shift
    return bytes(out)


def dib(grid, bits, palette):
    """One icon image: BITMAPINFOHEADER, palette, colour rows, mask rows,
    rows bottom-up."""
    size = len(grid)
    xor = b"".join(pack_row([c or 0 for c in row], bits, size)
                   for row in reversed(grid))
    mask = b"".join(pack_row([1 if c is None else 0 for c in row], 1, size)
                    for row in reversed(grid))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + colours + xor + mask


def ico(images):
    """An .ico file of (size, bits, palette, dib bytes) entries."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, palette, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, len(palette) % 256,
                           0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, _, data in images:
        out += data
    return bytes(out)


USAGE = """usage: tools/icon/make_icon.py OUTPUT.ico
Draws Kestrova's icon (a sealed envelope; 32x32 in 2 and 16 colours,
16x16 in 16 colours) and writes it to OUTPUT.ico."""


def main():
    args = sys.argv[1:]
    if "-h" in args or "--help" in args:
        print(USAGE)
        return
    unknown = [a for a in args if a.startswith("-")]
    if unknown or len(args) != 1:
        print("make_icon.py: %s" % ("unknown option " + unknown[0] if unknown
                                    else "one OUTPUT.ico expected"), file=sys.stderr)
        print(USAGE, file=sys.stderr)
        sys.exit(2)
    large, small = envelope(32), envelope(16)
    images = [
        (32, 1, PALETTE_2, dib(to_two_colours(large), 1, PALETTE_2)),
        (32, 4, PALETTE_16, dib(large, 4, PALETTE_16)),
        (16, 4, PALETTE_16, dib(small, 4, PALETTE_16)),
    ]
    with open(sys.argv[1], "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
