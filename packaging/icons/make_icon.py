#!/usr/bin/env python3
"""Draws the toolset's icon: a tile map of 4 x 4 cells (grass, water, path,
a house) on a dark board. Writes tolm.svg and tolm-SIZE.png for the sizes the
desktop's icon theme uses, from the one list of rectangles below (the PNGs
are antialiased by sampling each pixel 8 x 8 times). Run it by hand after a
change and commit what it writes; the build only installs the files."""

import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 128, 256)
UNIT = 64  # the drawing's coordinate space: 64 x 64

# (x, y, width, height, colour) in drawing units, painted in order.
BOARD = "#24313d"
GRASS, GRASS2, WATER, PATH, ROOF, WALL = "#5fae4a", "#4b973b", "#3f8fd6", "#d9b86c", "#c8493a", "#efe6d2"
CELLS = [
    [GRASS, GRASS2, WATER, WATER],
    [GRASS2, PATH, PATH, WATER],
    [GRASS, PATH, GRASS2, GRASS],
    [PATH, PATH, GRASS, GRASS2],
]
SHAPES = [(2, 2, 60, 60, BOARD)]
for row, colours in enumerate(CELLS):
    for column, colour in enumerate(colours):
        SHAPES.append((6 + column * 13.5, 6 + row * 13.5, 12.5, 12.5, colour))
# A house on the cell at column 2, row 2: wall, roof, door.
SHAPES += [(35.5, 40, 9.5, 6.5, WALL), (34, 35, 12.5, 5, ROOF), (39, 42.5, 2.5, 4, BOARD)]


def svg():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{UNIT}" height="{UNIT}" '
             f'viewBox="0 0 {UNIT} {UNIT}">']
    for x, y, w, h, colour in SHAPES:
        rounding = ' rx="6"' if colour == BOARD and w > 50 else ''
        lines.append(f'  <rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}"{rounding} fill="{colour}"/>')
    lines.append('</svg>')
    return "\n".join(lines) + "\n"


def inside(px, py, shape):
    x, y, w, h, colour = shape
    if not (x <= px < x + w and y <= py < y + h):
        return False
    if colour == BOARD and w > 50:  # the board's rounded corners (radius 6)
        r = 6
        cx = min(max(px, x + r), x + w - r)
        cy = min(max(py, y + r), y + h - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    return True


def png(size):
    samples = 8
    rows = []
    rgb = [tuple(int(c[i:i + 2], 16) for i in (1, 3, 5)) for *_, c in SHAPES]
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            total = [0, 0, 0, 0]
            for sj in range(samples):
                for si in range(samples):
                    px = (i + (si + 0.5) / samples) * UNIT / size
                    py = (j + (sj + 0.5) / samples) * UNIT / size
                    colour = None
                    for index, shape in enumerate(SHAPES):
                        if inside(px, py, shape):
                            colour = rgb[index]
                    if colour is not None:
                        total[0] += colour[0]
                        total[1] += colour[1]
                        total[2] += colour[2]
                        total[3] += 1
            n = samples * samples
            covered = total[3]
            if covered == 0:
                row += bytes(4)
            else:
                row += bytes([round(total[0] / covered), round(total[1] / covered),
                              round(total[2] / covered), round(255 * covered / n)])
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    (out / "tolm.svg").write_text(svg())
    for size in SIZES:
        (out / f"tolm-{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
