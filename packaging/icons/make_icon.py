#!/usr/bin/env python3
"""Draws the toolset's icon: a tile map of 4 x 4 cells (grass, water, path,
a house) on a dark board; and the icons of its file types, a page showing
what the file holds (a map's cells, an image, a script's lines). Writes
NAME.svg and NAME-SIZE.png for the sizes the desktop's icon theme uses, each
from its one list of rectangles below (the PNGs are antialiased by sampling
each pixel 8 x 8 times). Run it by hand after a change and commit what it
writes; the build only installs the files."""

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
# (x, y, width, height, colour, corner radius) in drawing units.
SHAPES = [(2, 2, 60, 60, BOARD, 6)]
for row, colours in enumerate(CELLS):
    for column, colour in enumerate(colours):
        SHAPES.append((6 + column * 13.5, 6 + row * 13.5, 12.5, 12.5, colour, 0))
# A house on the cell at column 2, row 2: wall, roof, door.
SHAPES += [(35.5, 40, 9.5, 6.5, WALL, 0), (34, 35, 12.5, 5, ROOF, 0), (39, 42.5, 2.5, 4, BOARD, 0)]

# The file types: a page with the toolset's band at its top.
PAGE, EDGE, INK, SKY, SUN = "#f4f1ea", "#8a949c", "#3a4652", "#9fd0f2", "#f2c94c"


def page(*content):
    return [(9, 3, 46, 58, EDGE, 4), (10.5, 4.5, 43, 55, PAGE, 3), (10.5, 4.5, 43, 7, BOARD, 0),
            *content]


MAP_CELLS = [[GRASS, WATER, WATER], [PATH, PATH, WATER], [GRASS2, PATH, GRASS]]
FILE_TYPES = {
    # A map: 3 x 3 cells.
    "application-x-tolm-map": page(*[
        (15 + column * 11.5, 17 + row * 11.5, 10.5, 10.5, colour, 0)
        for row, colours in enumerate(MAP_CELLS) for column, colour in enumerate(colours)]),
    # An image: a picture with a hill and the sun, and its frames below it.
    "application-x-tolm-image": page(
        (15, 17, 34, 24, SKY, 0), (15, 33, 34, 8, GRASS, 0), (20, 28, 12, 5, GRASS2, 0),
        (38, 20, 6, 6, SUN, 0),
        (15, 45, 10, 10, ROOF, 0), (27, 45, 10, 10, ROOF, 0), (39, 45, 10, 10, ROOF, 0)),
    # A script: lines of text, some with a keyword.
    "application-x-tolm-script": page(
        (15, 18, 9, 4, ROOF, 0), (26, 18, 20, 4, INK, 0),
        (19, 26, 25, 4, INK, 0), (19, 34, 8, 4, WATER, 0), (29, 34, 16, 4, INK, 0),
        (19, 42, 22, 4, INK, 0), (15, 50, 12, 4, ROOF, 0)),
}
ICONS = {"tolm": SHAPES, **FILE_TYPES}


def svg(shapes):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{UNIT}" height="{UNIT}" '
             f'viewBox="0 0 {UNIT} {UNIT}">']
    for x, y, w, h, colour, radius in shapes:
        rounding = f' rx="{radius:g}"' if radius else ''
        lines.append(f'  <rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}"{rounding} fill="{colour}"/>')
    lines.append('</svg>')
    return "\n".join(lines) + "\n"


def inside(px, py, shape):
    x, y, w, h, colour, r = shape
    if not (x <= px < x + w and y <= py < y + h):
        return False
    if r:  # rounded corners
        cx = min(max(px, x + r), x + w - r)
        cy = min(max(py, y + r), y + h - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    return True


def png(shapes, size):
    samples = 8
    rows = []
    rgb = [tuple(int(c[i:i + 2], 16) for i in (1, 3, 5)) for *_, c, _ in shapes]
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            total = [0, 0, 0, 0]
            for sj in range(samples):
                for si in range(samples):
                    px = (i + (si + 0.5) / samples) * UNIT / size
                    py = (j + (sj + 0.5) / samples) * UNIT / size
                    colour = None
                    for index, shape in enumerate(shapes):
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
    for name, shapes in ICONS.items():
        (out / f"{name}.svg").write_text(svg(shapes))
        for size in SIZES:
            (out / f"{name}-{size}.png").write_bytes(png(shapes, size))


if __name__ == "__main__":
    main()
