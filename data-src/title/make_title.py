#!/usr/bin/env python3
"""Draws Quorvane's title picture: a moonlit night over the sea, the old lighthouse on its rock,
and the name in gold. Writes it as a 320x200 palette PNG, which quorvane-pcx turns into
data/graphics/title.pcx (the finished title as the game shows it, docs/title.png, is a frame of
the game's own, made by docs/make_pictures.py).

    make_title.py [--out data-src/title/title.png]
    make_title.py --check    exits 1 when the committed PNG differs from a freshly drawn one

The picture is drawn for the way the title screen brings it up:
  * rows 0-64 unroll first, one row a frame: the upper sky, with the moon and its clouds;
  * palette entries 157-175 are held black while the rest shows, then rise to their colours:
    they are the name's gold, one shade a band of rows;
  * entry 255 rises from black to white, whatever the file says: the stars and the lamp of the
    lighthouse. It is black in the file, as the screen shows it for one frame before it rises.
Every palette value is a multiple of 4, so the game's 6-bit palette shows it exactly.

Everything is drawn here from numbers; nothing is taken from elsewhere. Needs Pillow
(Debian: python3-pil) to write and read PNG files.
"""

import argparse
import math
import pathlib
import sys

from PIL import Image

WIDTH, HEIGHT = 320, 200
HORIZON = 130

# Palette layout (indices).
SKY = range(1, 65)          # 64 shades, top of the sky to the horizon
SEA = range(65, 97)         # 32 shades, horizon to the bottom
ROCK = range(97, 113)       # 16 shades, the headland
TOWER_WHITE = range(113, 121)
TOWER_RED = range(121, 129)
GLOW = range(129, 145)      # the lamp's halo, from the sky's blue to pale yellow
GOLD = range(157, 176)      # the name: held back and raised by the title screen
OUTLINE = 176               # around the name
SHADOW = 177                # the name's drop shadow
MOON = range(192, 208)      # 16 shades, dark edge to bright face
CLOUD = range(208, 224)     # 16 shades
GLITTER = range(224, 232)   # the moon's path on the water
WHITE = 255                 # stars and the lamp: raised to white by the title screen

# 5x7 letters of the name, drawn for this picture.
LETTERS = {
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
}
NAME = "QUORVANE"
SCALE = 5                   # each letter cell is 5x5 pixels: letters of 25x35
LETTER_GAP = 6
NAME_TOP = 78

# Ordered dithering between neighbouring shades (4x4 Bayer matrix, values 0-15).
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def six_bit(rgb):
    """An 8-bit colour brought to the nearest value the 6-bit DAC shows exactly."""
    return tuple(min(63, int(round(c / 4.0))) * 4 for c in rgb)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def ramp(stops, count):
    """`count` colours along the piecewise-linear ramp through `stops` [(position, rgb)]."""
    out = []
    for k in range(count):
        t = k / (count - 1) if count > 1 else 0.0
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                out.append(six_bit(mix(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0.0)))
                break
    return out


def make_palette():
    pal = [(0, 0, 0)] * 256
    parts = [
        (SKY, [(0.0, (4, 4, 28)), (0.45, (28, 20, 76)), (0.8, (88, 44, 112)), (1.0, (196, 108, 100))]),
        (SEA, [(0.0, (40, 36, 92)), (0.3, (12, 28, 64)), (1.0, (0, 4, 16))]),
        (ROCK, [(0.0, (4, 4, 8)), (1.0, (56, 48, 72))]),
        (TOWER_WHITE, [(0.0, (96, 96, 120)), (1.0, (232, 228, 220))]),
        (TOWER_RED, [(0.0, (64, 12, 20)), (1.0, (200, 48, 40))]),
        (GLOW, [(0.0, (40, 28, 84)), (1.0, (252, 240, 168))]),
        (GOLD, [(0.0, (252, 244, 176)), (0.45, (248, 200, 72)), (1.0, (176, 84, 16))]),
        (MOON, [(0.0, (120, 112, 120)), (1.0, (252, 248, 224))]),
        (CLOUD, [(0.0, (24, 20, 60)), (1.0, (140, 128, 168))]),
        (GLITTER, [(0.0, (72, 76, 120)), (1.0, (236, 236, 212))]),
    ]
    for indices, stops in parts:
        for index, colour in zip(indices, ramp(stops, len(indices))):
            pal[index] = colour
    pal[OUTLINE] = six_bit((60, 36, 20))
    pal[SHADOW] = six_bit((8, 4, 20))
    pal[WHITE] = (0, 0, 0)  # raised to white on screen; black here (see the top of the file)
    return pal


def shade(indices, t, x, y):
    """The shade at fraction t (0-1) of `indices`, dithered between neighbours at (x, y)."""
    n = len(indices)
    pos = max(0.0, min(1.0, t)) * (n - 1)
    low = int(pos)
    if low < n - 1 and (pos - low) * 16 > BAYER[y % 4][x % 4] + 0.5:
        low += 1
    return indices[low]


class Random:
    """A small linear congruential generator, so every run draws the same picture."""

    def __init__(self, seed):
        self.state = seed

    def next(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % n


# Wisps of cloud across the upper sky: centre x, centre y, half length, half thickness.
WISPS = [(60, 22, 55, 3.0), (150, 44, 70, 4.0), (262, 40, 48, 3.5), (300, 14, 30, 2.0), (110, 58, 40, 2.5)]


def cloud_density(x, y):
    """How thick the cloud is at (x, y): 0 for none, rising to about 1 in a wisp's middle."""
    best = 0.0
    for cx, cy, length, thickness in WISPS:
        along = (x - cx) / length
        if abs(along) >= 1.0:
            continue
        # Each wisp thins towards its ends and wavers a little along its length.
        middle = cy + 1.5 * math.sin(x * 0.07 + cy)
        across = (y - middle) / (thickness * (1.0 - along * along) + 0.5)
        best = max(best, (1.0 - along * along) * math.exp(-across * across) *
                   (0.85 + 0.15 * math.sin(x * 0.31 + y * 0.7)))
    return best


def draw():
    px = [[0] * WIDTH for _ in range(HEIGHT)]

    # Sky and sea.
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if y < HORIZON:
                px[y][x] = shade(SKY, y / (HORIZON - 1), x, y)
            else:
                t = (y - HORIZON) / (HEIGHT - 1 - HORIZON)
                wave = 0.04 * math.sin(x * 0.09 + y * 0.9) + 0.03 * math.sin(x * 0.23 - y * 0.4)
                px[y][x] = shade(SEA, t + wave, x, y)

    # The moon, lit from the lower left, with a few darker seas on its face.
    mx, my, mr = 250, 30, 15
    for y in range(my - mr, my + mr + 1):
        for x in range(mx - mr, mx + mr + 1):
            d = math.hypot(x - mx, y - my)
            if d <= mr:
                light = 1.0 - (d / mr) ** 3 * 0.6 - 0.15 * ((x - mx) + (my - y)) / mr * 0.5
                for cx, cy, cr in ((245, 25, 4), (255, 34, 3), (248, 37, 2)):
                    if math.hypot(x - cx, y - cy) <= cr:
                        light -= 0.25
                px[y][x] = shade(MOON, light, x, y)

    # Thin clouds across the upper sky, brighter where they pass the moon.
    for y in range(0, 65):
        for x in range(WIDTH):
            density = cloud_density(x, y)
            if density > 0.3:
                moonlit = max(0.0, 1.0 - math.hypot(x - mx, y - my) / 60)
                px[y][x] = shade(CLOUD, (density - 0.3) * 0.9 + 0.5 * moonlit, x, y)

    # Stars, away from the moon and the clouds.
    rnd = Random(19)
    for _ in range(110):
        x, y = rnd.next(WIDTH), rnd.next(HORIZON - 8)
        if math.hypot(x - mx, y - my) < mr + 6 or px[y][x] in CLOUD:
            continue
        px[y][x] = WHITE
        if rnd.next(8) == 0 and 0 < x < WIDTH - 1 and 0 < y:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                if px[y + dy][x + dx] not in CLOUD:
                    px[y + dy][x + dx] = WHITE

    # The moon's path on the water: broken streaks, wider towards us.
    for y in range(HORIZON + 1, HEIGHT):
        spread = 3 + (y - HORIZON) * 0.35
        for x in range(int(mx - spread), int(mx + spread) + 1):
            if 0 <= x < WIDTH and math.sin(x * 0.7 + y * 1.9) + math.sin(y * 0.55) > 0.6:
                t = 1.0 - abs(x - mx) / spread
                px[y][x] = shade(GLITTER, t * (1.0 - (y - HORIZON) / 120), x, y)

    # The headland: a rock rising from the sea on the left, the lighthouse on its top.
    for x in range(0, 74):
        top = int(112 + (x / 73) ** 2 * 30 + 2 * math.sin(x * 0.4))
        for y in range(top, min(HEIGHT, 176 - x // 3)):
            px[y][x] = shade(ROCK, 0.15 + 0.6 * (1 - (x / 74)) * ((y - top) / 60) + 0.2 * (x % 7 == 0), x, y)
    tower_x0, tower_x1, tower_top, tower_base = 20, 31, 86, 114
    for y in range(tower_top, tower_base):
        inset = (y - tower_top) // 14  # the tower widens towards its base
        for x in range(tower_x0 - inset, tower_x1 + inset + 1):
            lit = 1.0 - (x - (tower_x0 - inset)) / (tower_x1 - tower_x0 + 2 * inset)  # moon-side
            band = TOWER_RED if ((y - tower_top) // 7) % 2 == 0 else TOWER_WHITE
            px[y][x] = shade(band, 0.25 + 0.7 * lit, x, y)
    # The lamp room, its halo and the lamp.
    lamp_x, lamp_y = (tower_x0 + tower_x1) // 2, tower_top - 5
    for y in range(lamp_y - 14, lamp_y + 15):
        for x in range(lamp_x - 14, lamp_x + 15):
            d = math.hypot(x - lamp_x, y - lamp_y)
            if 4 < d <= 14 and px[y][x] in SKY:
                px[y][x] = shade(GLOW, (1.0 - d / 14) ** 1.5, x, y)
    for y in range(lamp_y - 3, lamp_y + 4):
        for x in range(lamp_x - 3, lamp_x + 4):
            px[y][x] = WHITE if abs(x - lamp_x) + abs(y - lamp_y) <= 4 else TOWER_RED[2]
    for x in range(lamp_x - 6, lamp_x + 7):
        px[lamp_y - 4][x] = TOWER_RED[1]   # the roof
        px[lamp_y + 4][x] = TOWER_RED[3]   # the gallery
    px[lamp_y - 5][lamp_x] = TOWER_RED[1]

    # The name: gold letters, one shade of 157-175 a band of rows, outlined, with a shadow.
    cells = [[False] * WIDTH for _ in range(HEIGHT)]
    letter_w = 5 * SCALE
    total = len(NAME) * letter_w + (len(NAME) - 1) * LETTER_GAP
    left = (WIDTH - total) // 2
    for n, ch in enumerate(NAME):
        x0 = left + n * (letter_w + LETTER_GAP)
        for row, bits in enumerate(LETTERS[ch]):
            for col, bit in enumerate(bits):
                if bit == "#":
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            cells[NAME_TOP + row * SCALE + dy][x0 + col * SCALE + dx] = True
    name_h = 7 * SCALE
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if cells[y][x]:
                continue
            if y >= 3 and x >= 3 and cells[y - 3][x - 3]:
                px[y][x] = SHADOW
            elif any(cells[y + dy][x + dx]
                     for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                     if 0 <= y + dy < HEIGHT and 0 <= x + dx < WIDTH):
                px[y][x] = OUTLINE
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if cells[y][x]:
                band = (y - NAME_TOP) * len(GOLD) // name_h
                px[y][x] = GOLD[band]
    return px


def image(px, palette):
    im = Image.new("P", (WIDTH, HEIGHT))
    im.putpalette([c for rgb in palette for c in rgb])
    im.frombytes(bytes(v for row in px for v in row))
    return im


def picture():
    return image(draw(), make_palette())


def same(im, path):
    try:
        other = Image.open(path)
    except OSError:
        return False
    return (other.mode == "P" and other.size == im.size and other.tobytes() == im.tobytes()
            and other.getpalette()[:768] == im.getpalette()[:768])


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=root / "data-src/title/title.png")
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed PNG instead of writing it")
    args = parser.parse_args()
    source = picture()
    if args.check:
        if not same(source, args.out):
            print(f"{args.out} is not what make_title.py draws; run it to redraw", file=sys.stderr)
            return 1
        return 0
    source.save(args.out, optimize=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
