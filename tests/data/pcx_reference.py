#!/usr/bin/env python3
"""PCX files written and read by Pillow, for the PCX tests to compare with.

    pcx_reference.py write DIR       writes DIR/noise.pcx and DIR/bands.pcx (8-bit PCX by
                                     Pillow's own encoder), DIR/source.png (a palette PNG of
                                     256 entries) and DIR/small.png (2 bits, 4 entries)
    pcx_reference.py decode FILE...  decodes each FILE with Pillow into FILE.raw (one palette
                                     index a pixel, row by row) and FILE.pal (768 bytes: 256
                                     entries of red, green, blue); prints "WIDTH HEIGHT" a file
"""

import random
import sys

from PIL import Image


def picture(pixels, seed):
    rnd = random.Random(seed)
    im = Image.new("P", (320, 200))
    im.putpalette([rnd.randrange(256) for _ in range(768)])
    im.frombytes(bytes(pixels))
    return im


def write(folder):
    rnd = random.Random(7)
    # Every value, C0h and above included, mostly alone: runs of 1.
    noise = [rnd.randrange(256) for _ in range(320 * 200)]
    picture(noise, 1).save(f"{folder}/noise.pcx")
    # Long runs of every length, within and up to the end of each row.
    bands = [((x // (1 + y % 70)) * 29 + y) % 256 for y in range(200) for x in range(320)]
    picture(bands, 2).save(f"{folder}/bands.pcx")
    # 200 colours, for ImageMagick to write as a 256-colour PCX.
    mixed = [(x // 3 + y * 7) % 200 if (x * y) % 11 else rnd.randrange(200) for y in range(200) for x in range(320)]
    picture(mixed, 3).save(f"{folder}/source.png")
    small = Image.new("P", (37, 11))
    small.putpalette([10, 20, 30, 200, 100, 0, 0, 0, 255, 255, 255, 255])
    small.frombytes(bytes((x + y) % 4 for y in range(11) for x in range(37)))
    small.save(f"{folder}/small.png", bits=2)


def decode(files):
    for name in files:
        im = Image.open(name)
        if im.mode != "P":
            raise SystemExit(f"{name}: Pillow reads it as mode {im.mode}, not P")
        with open(name + ".raw", "wb") as out:
            out.write(im.tobytes())
        palette = im.getpalette() or []
        palette = (palette + [0] * 768)[:768]
        with open(name + ".pal", "wb") as out:
            out.write(bytes(palette))
        print(im.size[0], im.size[1])


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "write":
        write(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "decode":
        decode(sys.argv[2:])
    else:
        raise SystemExit(__doc__)
