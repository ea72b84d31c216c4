#!/usr/bin/env python3
"""Regenerates the demo content's images, map and compiled script.

Usage: python3 demo/tools/make_demo.py --tolm build-demo/tools/tolm/tolm

Draws every tile procedurally (seeded, so every run writes the same bytes),
writes the 24-bit bitmaps of the three image folders, cuts the animated
images from wider strip bitmaps with `tolm image convert`, lays out the map as
a TMX file in a temporary folder and saves it with `tolm map import-tmx`,
compiles tesf/demo.txt with `tolm script compile`, and checks the result with
`tolm map check`. tokens.txt, IniScriptText.txt and tesf/demo.txt are written
by hand and only read here.

Python 3 standard library only.
"""

import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from xml.sax.saxutils import quoteattr

DEMO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TILE = 32
MAGENTA = (255, 0, 255)  # the engine's transparent colour


# ---------------------------------------------------------------------------
# Drawing


class Canvas:
    """RGB pixels, row 0 at the top."""

    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [[colour] * width for _ in range(height)]

    def get(self, x, y):
        return self.pixels[y % self.height][x % self.width]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def wrap_set(self, x, y, colour):
        """Sets a pixel with wrap-around, so that ground tiles join seamlessly."""
        self.pixels[y % self.height][x % self.width] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills x0..x1, y0..y1 inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
            for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
                dx = (x + 0.5 - cx) / rx
                dy = (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1.0:
                    self.set(x, y, colour)

    def paste(self, other, ox, oy):
        for y in range(other.height):
            for x in range(other.width):
                self.set(ox + x, oy + y, other.pixels[y][x])

    def outline(self, colour):
        """Draws colour on every transparent pixel next to a drawn one."""
        drawn = [[p != MAGENTA for p in row] for row in self.pixels]
        for y in range(self.height):
            for x in range(self.width):
                if drawn[y][x]:
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    nx, ny = x + dx, y + dy
                    if 0 <= nx < self.width and 0 <= ny < self.height and drawn[ny][nx]:
                        self.pixels[y][x] = colour
                        break

    def write_bmp(self, path):
        """A 24-bit uncompressed bitmap: 14-byte file header, 40-byte
        information header, rows bottom-up padded to 4 bytes."""
        row_size = (3 * self.width + 3) & ~3
        image_size = row_size * self.height
        data = bytearray()
        data += b"BM" + struct.pack("<IHHI", 54 + image_size, 0, 0, 54)
        data += struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0,
                            image_size, 2835, 2835, 0, 0)
        for y in range(self.height - 1, -1, -1):
            row = bytearray()
            for r, g, b in self.pixels[y]:
                row += bytes((b, g, r))
            row += b"\0" * (row_size - len(row))
            data += row
        with open(path, "wb") as f:
            f.write(data)


def clamp(value):
    return max(0, min(255, int(round(value))))


def shade(colour, factor):
    return tuple(clamp(c * factor) for c in colour)


def mix(a, b, t):
    return tuple(clamp(x + (y - x) * t) for x, y in zip(a, b))


def noisy(canvas, rng, amount):
    """Varies every pixel's brightness a little (never onto magenta)."""
    for y in range(canvas.height):
        for x in range(canvas.width):
            p = canvas.pixels[y][x]
            if p != MAGENTA:
                canvas.pixels[y][x] = shade(p, 1.0 + rng.uniform(-amount, amount))


# ---------------------------------------------------------------------------
# Terrain


GRASS = (86, 160, 66)
GRASS_DARK = (60, 126, 50)
GRASS_LIGHT = (124, 190, 86)


def grass(seed):
    rng = random.Random(seed)
    c = Canvas(TILE, TILE, GRASS)
    noisy(c, rng, 0.06)
    for _ in range(46):
        x, y = rng.randrange(TILE), rng.randrange(TILE)
        c.wrap_set(x, y, GRASS_DARK)
        c.wrap_set(x, y + 1, GRASS_DARK)
        c.wrap_set(x, y - 1, GRASS_LIGHT)
    return c


def flowers():
    c = grass(2)
    rng = random.Random(12)
    petals = [(246, 246, 240), (250, 214, 64), (236, 110, 150), (150, 150, 240)]
    spots = [(6, 6), (22, 4), (14, 15), (4, 24), (25, 22)]
    for (x, y) in spots:
        x += rng.randrange(-1, 2)
        y += rng.randrange(-1, 2)
        colour = petals[rng.randrange(len(petals))]
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            c.set(x + dx, y + dy, colour)
        c.set(x, y, (246, 170, 40))
        c.set(x, y + 2, GRASS_DARK)
    return c


def sand():
    rng = random.Random(3)
    c = Canvas(TILE, TILE, (226, 204, 146))
    noisy(c, rng, 0.04)
    for _ in range(40):
        x, y = rng.randrange(TILE), rng.randrange(TILE)
        c.set(x, y, rng.choice([(198, 174, 118), (242, 226, 176), (210, 186, 130)]))
    return c


def dirt():
    rng = random.Random(4)
    c = Canvas(TILE, TILE, (158, 118, 74))
    noisy(c, rng, 0.07)
    for _ in range(9):
        x, y = rng.randrange(TILE), rng.randrange(TILE)
        stone = rng.choice([(186, 160, 122), (132, 98, 62)])
        c.wrap_set(x, y, stone)
        c.wrap_set(x + 1, y, stone)
        c.wrap_set(x, y + 1, shade(stone, 0.8))
        c.wrap_set(x + 1, y + 1, shade(stone, 0.8))
    return c


def water_frame(frame):
    """One of four frames; each moves the waves 8 pixels to the right, so
    the four frames loop and every frame tiles seamlessly."""
    base = (46, 106, 188)
    c = Canvas(TILE, TILE, base)
    for y in range(TILE):
        for x in range(TILE):
            v = math.sin(2 * math.pi * ((x - 8 * frame) / 32.0 + y / 16.0))
            c.pixels[y][x] = shade(base, 1.0 + 0.07 * v)
    for i, y in enumerate((3, 11, 19, 27)):
        start = 8 * frame + (13 if i % 2 else 2)
        for k in range(6):
            c.wrap_set(start + k, y, (150, 200, 242))
        for k in range(1, 5):
            c.wrap_set(start + k, y + 1, (34, 84, 160))
        c.wrap_set(start + 18, y + 4, (112, 170, 228))
        c.wrap_set(start + 19, y + 4, (112, 170, 228))
    return c


def cobblestone():
    rng = random.Random(5)
    mortar = (104, 100, 96)
    c = Canvas(TILE, TILE, mortar)
    for row in range(4):
        offset = 4 if row % 2 else 0
        for col in range(4):
            tone = rng.uniform(0.88, 1.1)
            stone = shade((164, 160, 152), tone)
            x0, y0 = col * 8 + offset, row * 8
            for y in range(y0, y0 + 7):
                for x in range(x0, x0 + 7):
                    corner = (x - x0 in (0, 6)) and (y - y0 in (0, 6))
                    if corner:
                        continue
                    colour = stone
                    if x == x0 or y == y0:
                        colour = shade(stone, 1.15)
                    elif x == x0 + 6 or y == y0 + 6:
                        colour = shade(stone, 0.78)
                    c.wrap_set(x, y, colour)
    noisy(c, rng, 0.03)
    return c


WOOD = (160, 112, 64)
WOOD_DARK = (98, 64, 36)


def floor_planks():
    rng = random.Random(6)
    c = Canvas(TILE, TILE, WOOD)
    for plank in range(4):
        tone = shade(WOOD, rng.uniform(0.9, 1.08))
        end = (plank * 11 + 5) % TILE
        for y in range(plank * 8, plank * 8 + 8):
            for x in range(TILE):
                colour = tone
                if y == plank * 8 + 7:
                    colour = WOOD_DARK
                elif y == plank * 8:
                    colour = shade(tone, 1.12)
                elif x == end:
                    colour = WOOD_DARK
                c.set(x, y, colour)
        for y in range(plank * 8 + 1, plank * 8 + 7):
            if rng.random() < 0.5:
                c.set(rng.randrange(TILE), y, shade(tone, 0.9))
    noisy(c, rng, 0.03)
    return c


def bridge():
    """Planks across the direction of travel (left to right), rails above and below."""
    rng = random.Random(7)
    c = Canvas(TILE, TILE, WOOD)
    for plank in range(4):
        tone = shade(WOOD, rng.uniform(0.9, 1.08))
        for x in range(plank * 8, plank * 8 + 8):
            for y in range(TILE):
                colour = tone
                if x == plank * 8 + 7:
                    colour = WOOD_DARK
                elif x == plank * 8:
                    colour = shade(tone, 1.12)
                c.set(x, y, colour)
        c.set(plank * 8 + 3, 8, (70, 70, 74))
        c.set(plank * 8 + 3, 23, (70, 70, 74))
    for y0 in (0, 28):
        c.rect(0, y0, TILE - 1, y0 + 3, (120, 82, 46))
        c.rect(0, y0, TILE - 1, y0, (150, 106, 62))
        c.rect(0, y0 + 3, TILE - 1, y0 + 3, (74, 48, 26))
    noisy(c, rng, 0.03)
    return c


# ---------------------------------------------------------------------------
# Objects: walls, roofs, trees


def wall():
    rng = random.Random(8)
    mortar = (118, 104, 92)
    c = Canvas(TILE, TILE, mortar)
    for course in range(4):
        offset = 8 if course % 2 else 0
        for brick in range(3):
            x0 = brick * 16 + offset
            y0 = course * 8
            tone = shade((188, 168, 140), rng.uniform(0.9, 1.08))
            for y in range(y0, y0 + 7):
                for x in range(x0, x0 + 15):
                    colour = tone
                    if y == y0:
                        colour = shade(tone, 1.1)
                    elif y == y0 + 6:
                        colour = shade(tone, 0.82)
                    c.wrap_set(x, y, colour)
    noisy(c, rng, 0.03)
    return c


def wall_window():
    c = wall()
    frame = (96, 62, 34)
    c.rect(8, 7, 23, 22, frame)
    c.rect(10, 9, 21, 20, (146, 196, 226))
    c.rect(10, 9, 13, 12, (210, 236, 250))  # reflection
    c.rect(15, 9, 16, 20, frame)
    c.rect(10, 14, 21, 15, frame)
    c.rect(7, 23, 24, 24, (140, 96, 56))  # sill
    for x in (10, 13, 18, 21):
        c.set(x, 25, (208, 64, 64))  # flower box
        c.set(x + 1, 25, (244, 210, 80))
    return c


def wall_door():
    c = wall()
    frame = (82, 52, 28)
    c.rect(7, 5, 24, 31, frame)
    c.ellipse(16, 9, 8, 5, frame)
    door = (136, 88, 46)
    c.rect(9, 8, 22, 31, door)
    c.ellipse(16, 10, 6.5, 4, door)
    for x in (12, 16, 20):
        c.rect(x, 7, x, 31, (112, 72, 38))
    c.rect(19, 19, 20, 20, (236, 200, 80))  # handle
    return c


ROOF = (176, 62, 46)


def roof():
    rng = random.Random(9)
    c = Canvas(TILE, TILE, ROOF)
    for row in range(4):
        offset = 4 if row % 2 else 0
        for tile in range(4):
            x0 = tile * 8 + offset
            tone = shade(ROOF, rng.uniform(0.92, 1.06))
            for dy in range(8):
                for dx in range(8):
                    colour = shade(tone, 1.1 - 0.05 * dy)
                    if dx == 7:
                        colour = shade(tone, 0.7)
                    if dy == 7:
                        colour = (104, 34, 26)
                    c.wrap_set(x0 + dx, row * 8 + dy, colour)
    return c


def roof_ridge():
    c = roof()
    c.rect(0, 0, TILE - 1, 5, (124, 44, 34))
    c.rect(0, 1, TILE - 1, 2, (156, 58, 44))
    c.rect(0, 6, TILE - 1, 6, (84, 28, 22))
    return c


def roof_eaves():
    """The lowest row of a roof: tiles ending in a shadowed edge."""
    c = roof()
    c.rect(0, 27, TILE - 1, 29, (112, 40, 30))
    c.rect(0, 30, TILE - 1, 31, (70, 26, 20))
    return c


def round_tree():
    rng = random.Random(10)
    c = Canvas(TILE, TILE, MAGENTA)
    trunk = (112, 76, 44)
    c.rect(13, 20, 18, 30, trunk)
    c.rect(13, 20, 14, 30, shade(trunk, 1.2))
    c.rect(11, 29, 20, 30, shade(trunk, 0.8))
    leaves = (52, 130, 52)
    c.ellipse(16, 13, 13, 11.5, leaves)
    for y in range(TILE):
        for x in range(TILE):
            if c.pixels[y][x] == leaves:
                # light from the upper left
                d = ((x - 10) ** 2 + (y - 7) ** 2) ** 0.5
                colour = shade(leaves, 1.35 - d / 26.0)
                if rng.random() < 0.22:
                    colour = shade(colour, rng.choice([0.82, 1.15]))
                c.pixels[y][x] = colour
    c.outline((28, 62, 30))
    return c


def pine_tree():
    rng = random.Random(11)
    c = Canvas(TILE, TILE, MAGENTA)
    trunk = (104, 70, 40)
    c.rect(14, 25, 17, 30, trunk)
    needles = (34, 104, 62)
    for tier, (top, half) in enumerate(((2, 5), (8, 9), (14, 12))):
        height = 11
        for dy in range(height):
            w = int(half * (dy + 1) / height) + 1
            for x in range(16 - w, 16 + w):
                t = (x - (16 - w)) / max(1, 2 * w)
                colour = shade(needles, 1.25 - 0.45 * t + 0.04 * tier)
                if rng.random() < 0.15:
                    colour = shade(colour, 0.85)
                c.set(x, top + dy, colour)
    c.outline((20, 50, 32))
    return c


def bush():
    rng = random.Random(13)
    c = Canvas(TILE, TILE, MAGENTA)
    leaves = (62, 142, 58)
    for cx, cy, r in ((10, 21, 7), (22, 21, 7), (16, 16, 8)):
        c.ellipse(cx, cy, r, r * 0.85, leaves)
    for y in range(TILE):
        for x in range(TILE):
            if c.pixels[y][x] == leaves:
                colour = shade(leaves, 1.25 - (y - 8) / 40.0)
                if rng.random() < 0.2:
                    colour = shade(colour, rng.choice([0.8, 1.15]))
                c.pixels[y][x] = colour
    for x, y in ((11, 18), (20, 15), (17, 22)):
        c.rect(x, y, x + 1, y + 1, (214, 48, 58))  # berries
    c.outline((30, 70, 30))
    return c


# ---------------------------------------------------------------------------
# Characters (magenta background)


SKIN = (240, 198, 156)
OUTLINE = (40, 28, 28)


def person(hair, tunic, legs, shoes, extra=None):
    c = Canvas(TILE, TILE, MAGENTA)
    # legs and shoes
    c.rect(12, 23, 14, 28, legs)
    c.rect(17, 23, 19, 28, legs)
    c.rect(11, 28, 14, 29, shoes)
    c.rect(17, 28, 20, 29, shoes)
    # body and arms
    c.rect(11, 14, 20, 23, tunic)
    c.rect(11, 14, 12, 23, shade(tunic, 1.15))
    c.rect(8, 15, 10, 21, shade(tunic, 0.85))
    c.rect(21, 15, 23, 21, shade(tunic, 0.85))
    c.rect(8, 21, 10, 22, SKIN)
    c.rect(21, 21, 23, 22, SKIN)
    # head
    c.ellipse(16, 9, 6, 6, SKIN)
    c.rect(10, 3, 21, 6, hair)
    c.rect(10, 6, 11, 9, hair)
    c.rect(20, 6, 21, 9, hair)
    c.set(13, 9, OUTLINE)  # eyes
    c.set(18, 9, OUTLINE)
    c.set(15, 12, shade(SKIN, 0.8))
    c.set(16, 12, shade(SKIN, 0.8))
    if extra:
        extra(c)
    c.outline(OUTLINE)
    return c


def hero():
    def belt_and_sword(c):
        c.rect(11, 20, 20, 20, (96, 62, 30))
        c.set(16, 20, (236, 200, 80))
        c.rect(24, 10, 24, 21, (210, 214, 224))  # blade
        c.rect(22, 20, 26, 20, (160, 120, 50))  # guard
        c.rect(24, 22, 24, 23, (96, 62, 30))  # grip
    return person((120, 70, 30), (52, 94, 204), (70, 60, 54), (90, 56, 30), belt_and_sword)


def villager():
    def dress(c):
        c.rect(10, 20, 21, 27, (62, 150, 92))  # skirt
        c.rect(11, 15, 20, 16, (236, 232, 220))  # collar
        c.rect(8, 7, 9, 16, (236, 196, 72))  # long hair
        c.rect(22, 7, 23, 16, (236, 196, 72))
    return person((236, 196, 72), (62, 150, 92), (236, 220, 200), (120, 80, 50), dress)


def guard():
    steel = (168, 174, 186)

    def armour(c):
        c.rect(9, 2, 22, 6, steel)  # helmet
        c.rect(15, 0, 16, 2, (200, 50, 50))  # plume
        c.rect(9, 6, 10, 10, steel)
        c.rect(21, 6, 22, 10, steel)
        c.rect(11, 14, 20, 22, (206, 60, 52))  # tabard over mail
        c.rect(15, 14, 16, 22, (240, 210, 90))
        c.rect(5, 1, 5, 29, (120, 84, 48))  # spear shaft
        c.rect(4, 0, 6, 2, (224, 226, 232))
        c.set(5, 0, (255, 255, 255))
    return person(steel, steel, (90, 90, 100), (60, 60, 66), armour)


def slime_frame(frame):
    """Two frames: resting, and squashed flat."""
    c = Canvas(TILE, TILE, MAGENTA)
    body = (92, 196, 84)
    if frame == 0:
        cx, cy, rx, ry = 16, 21, 11, 9
    else:
        cx, cy, rx, ry = 16, 23, 13, 7
    c.ellipse(cx, cy, rx, ry, body)
    c.rect(int(cx - rx) + 1, 28, int(cx + rx) - 2, 29, body)
    for y in range(TILE):
        for x in range(TILE):
            if c.pixels[y][x] == body:
                c.pixels[y][x] = shade(body, 1.2 - (y - cy + ry) / (2.5 * ry))
    c.rect(int(cx - rx / 2), int(cy - ry / 2), int(cx - rx / 2) + 2, int(cy - ry / 2) + 1,
           (220, 250, 210))  # shine
    eye_y = cy - 1
    for ex in (cx - 4, cx + 3):
        c.rect(ex, eye_y, ex + 1, eye_y + 2, OUTLINE)
        c.set(ex, eye_y, (255, 255, 255))
    c.outline((30, 80, 30))
    return c


# ---------------------------------------------------------------------------
# Image folders


def strip(frames):
    """The frames side by side, as one wide bitmap."""
    canvas = Canvas(TILE * len(frames), TILE, MAGENTA)
    for i, frame in enumerate(frames):
        canvas.paste(frame, i * TILE, 0)
    return canvas


# Each entry: file name (its digits place it on the palette grid), what
# draws it, and for animated images the frame count of the strip.
FOLDERS = {
    "terrain": [
        ("0_0.bmp", lambda: grass(1)),
        ("1_0.bmp", flowers),
        ("2_0.bmp", sand),
        ("3_0.bmp", dirt),
        ("4_0.teif", lambda: strip([water_frame(f) for f in range(4)])),
        ("5_0.bmp", cobblestone),
        ("6_0.bmp", floor_planks),
        ("7_0.bmp", bridge),
    ],
    "objects": [
        ("0_0.bmp", wall),
        ("1_0.bmp", wall_window),
        ("2_0.bmp", wall_door),
        ("0_1.bmp", roof_ridge),
        ("1_1.bmp", roof),
        ("2_1.bmp", roof_eaves),
        ("0_2.bmp", round_tree),
        ("1_2.bmp", pine_tree),
        ("2_2.bmp", bush),
    ],
    "characters": [
        ("0_0.bmp", hero),
        ("1_0.bmp", villager),
        ("2_0.bmp", guard),
        ("3_0.teif", lambda: strip([slime_frame(f) for f in range(2)])),
    ],
}


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), result.stdout))
    return result.stdout


def make_images(tolm, scratch):
    teif = os.path.join(DEMO, "teif")
    shutil.rmtree(teif, ignore_errors=True)
    for folder, entries in FOLDERS.items():
        os.makedirs(os.path.join(teif, folder))
        for name, draw in entries:
            canvas = draw()
            out = os.path.join(teif, folder, name)
            if name.endswith(".bmp"):
                canvas.write_bmp(out)
                continue
            # An animated image: frame i is the i-th 32-pixel column of the strip.
            # The extension runs from the first dot of a file name: no dot before it.
            source = os.path.join(scratch, "%s_%s_strip.bmp" % (folder, name.split(".")[0]))
            canvas.write_bmp(source)
            count = canvas.width // TILE
            command = [tolm, "image", "convert", source, out, "--frame-size", "32,32"]
            for i in range(count):
                command += ["--frame", "%g,0,%g,1" % (i / count, (i + 1) / count)]
            run(command)


# ---------------------------------------------------------------------------
# The map


WIDTH, HEIGHT = 40, 30
PATH_ROW = 15


def image(folder, name):
    return "teif\\%s\\%s" % (folder, name)


GRASS_T = image("terrain", "0_0.bmp")
FLOWERS_T = image("terrain", "1_0.bmp")
SAND_T = image("terrain", "2_0.bmp")
DIRT_T = image("terrain", "3_0.bmp")
WATER_T = image("terrain", "4_0.teif")
COBBLE_T = image("terrain", "5_0.bmp")
FLOOR_T = image("terrain", "6_0.bmp")
BRIDGE_T = image("terrain", "7_0.bmp")
WALL_T = image("objects", "0_0.bmp")
WINDOW_T = image("objects", "1_0.bmp")
DOOR_T = image("objects", "2_0.bmp")
RIDGE_T = image("objects", "0_1.bmp")
ROOF_T = image("objects", "1_1.bmp")
EAVES_T = image("objects", "2_1.bmp")
TREE_T = image("objects", "0_2.bmp")
PINE_T = image("objects", "1_2.bmp")
BUSH_T = image("objects", "2_2.bmp")
HERO_T = image("characters", "0_0.bmp")
VILLAGER_T = image("characters", "1_0.bmp")
GUARD_T = image("characters", "2_0.bmp")
SLIME_T = image("characters", "3_0.teif")

HOUSES = [(4, 3), (13, 3)]  # left column and top row of each 5 x 4 house
PLAZA = (3, 8, 18, 11)  # columns 3..18, rows 8..11
PLAYER_STARTS = [(2, 15), (2, 16)]
PORTALS = [(39, 15), (6, 6), (15, 6)]  # east road, the two house doors


def river_column(row):
    """Left water column of the river in a row (the river is 3 cells wide)."""
    return 29 + int(round(1.4 * math.sin(row / 4.0)))


def layout():
    rng = random.Random(2024)
    ground = [[GRASS_T] * WIDTH for _ in range(HEIGHT)]
    actors = [[None] * WIDTH for _ in range(HEIGHT)]
    above = [[None] * WIDTH for _ in range(HEIGHT)]
    free = [[True] * WIDTH for _ in range(HEIGHT)]  # where trees may grow

    for row in range(HEIGHT):
        for col in range(WIDTH):
            if rng.random() < 0.07:
                ground[row][col] = FLOWERS_T

    # The river with sandy banks, crossed by the road on a bridge.
    for row in range(HEIGHT):
        left = river_column(row)
        for col in range(left - 1, left + 4):
            ground[row][col] = SAND_T
            free[row][col] = False
        for col in range(left, left + 3):
            ground[row][col] = WATER_T

    # The east-west road and the lane up to the village square.
    for col in range(WIDTH):
        for row in (PATH_ROW - 1, PATH_ROW, PATH_ROW + 1):
            free[row][col] = False
        left = river_column(PATH_ROW)
        if left <= col < left + 3:
            ground[PATH_ROW][col] = BRIDGE_T
        else:
            ground[PATH_ROW][col] = DIRT_T
    for row in range(PLAZA[3] + 1, PATH_ROW):
        ground[row][10] = DIRT_T
        ground[row][11] = DIRT_T
        for col in range(9, 13):
            free[row][col] = False

    # The village square.
    c0, r0, c1, r1 = PLAZA
    for row in range(r0 - 1, r1 + 2):
        for col in range(c0 - 1, c1 + 2):
            free[row][col] = False
    for row in range(r0, r1 + 1):
        for col in range(c0, c1 + 1):
            ground[row][col] = COBBLE_T

    # Houses: a plank floor under the roof, a front wall with a door.
    for left, top in HOUSES:
        for row in range(top - 1, top + 5):
            for col in range(left - 1, left + 6):
                free[row][col] = False
        for row in range(top, top + 3):
            for col in range(left, left + 5):
                ground[row][col] = FLOOR_T
                above[row][col] = RIDGE_T if row == top else (
                    EAVES_T if row == top + 2 else ROOF_T)
        front = [WALL_T, WINDOW_T, DOOR_T, WINDOW_T, WALL_T]
        for i, name in enumerate(front):
            ground[top + 3][left + i] = name
        ground[top + 4][left + 2] = DIRT_T  # doorstep

    # Forest along the north and south edges, woods in the east.
    for row in range(HEIGHT):
        for col in range(WIDTH):
            if not free[row][col]:
                continue
            edge = row < 2 or row >= HEIGHT - 2 or col == 0
            east = col > river_column(row) + 4
            chance = 0.8 if edge else (0.22 if east else 0.05)
            roll = rng.random()
            if roll < chance:
                above[row][col] = PINE_T if rng.random() < (0.6 if edge else 0.35) else TREE_T
            elif roll < chance + 0.03:
                above[row][col] = BUSH_T

    # Characters.
    actors[PATH_ROW][3] = HERO_T
    actors[9][7] = VILLAGER_T
    actors[10][15] = VILLAGER_T
    actors[PATH_ROW - 1][river_column(PATH_ROW) - 2] = GUARD_T
    for col, row in ((35, 9), (37, 19), (34, 23), (36, 12)):
        above[row][col] = None
        actors[row][col] = SLIME_T
    return [ground, actors, above]


def write_tmx(path, layers):
    names = []
    for layer in layers:
        for row in layer:
            for name in row:
                if name is not None and name not in names:
                    names.append(name)
    gid = {name: i + 1 for i, name in enumerate(names)}
    out = []
    out.append('<?xml version="1.0" encoding="UTF-8"?>')
    out.append('<map version="1.8" orientation="orthogonal" renderorder="right-down" '
               'width="%d" height="%d" tilewidth="32" tileheight="32" infinite="0">'
               % (WIDTH, HEIGHT))
    out.append(' <properties>')
    properties = [("scriptName", "demo.tesf"), ("musicName", "village.midi")]
    properties += [("playerStart%d" % i, "%d,%d" % p) for i, p in enumerate(PLAYER_STARTS)]
    properties += [("portal%d" % i, "%d,%d" % p) for i, p in enumerate(PORTALS)]
    for name, value in properties:
        out.append('  <property name=%s value=%s/>' % (quoteattr(name), quoteattr(value)))
    out.append(' </properties>')
    out.append(' <tileset firstgid="1" name="demo" tilewidth="32" tileheight="32" '
               'tilecount="%d" columns="0">' % len(names))
    for name in names:
        source = os.path.join(DEMO, *name.split("\\"))
        out.append('  <tile id="%d">' % (gid[name] - 1))
        out.append('   <properties><property name="engine image" value=%s/></properties>'
                   % quoteattr(name))
        out.append('   <image width="32" height="32" source=%s/>' % quoteattr(source))
        out.append('  </tile>')
    out.append(' </tileset>')
    for index, (label, layer) in enumerate(zip(("ground", "characters", "overhead"), layers)):
        out.append(' <layer id="%d" name="%s" width="%d" height="%d">'
                   % (index + 1, label, WIDTH, HEIGHT))
        out.append('  <data encoding="csv">')
        rows = [",".join(str(gid[n]) if n else "0" for n in row) for row in layer]
        out.append(",\n".join(rows))
        out.append('  </data>')
        out.append(' </layer>')
    out.append('</map>')
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tolm", required=True, help="the built tolm executable")
    tolm = os.path.abspath(parser.parse_args().tolm)
    with tempfile.TemporaryDirectory() as scratch:
        make_images(tolm, scratch)
        tmx = os.path.join(scratch, "demo.tmx")
        write_tmx(tmx, layout())
        os.makedirs(os.path.join(DEMO, "temf"), exist_ok=True)
        run([tolm, "--root", DEMO, "map", "import-tmx", tmx, "demo.temf"])
    print(run([tolm, "--root", DEMO, "script", "compile", "demo.tesf"]), end="")
    run([tolm, "--root", DEMO, "map", "check", "demo.temf"])
    debug = os.path.join(DEMO, "debug.txt")
    if os.path.exists(debug):
        os.remove(debug)
    print("demo content written to", DEMO)


if __name__ == "__main__":
    main()
