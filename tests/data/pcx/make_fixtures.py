#!/usr/bin/python3
"""Writes the PCX files of other kinds that tests/game/baddata_tests.cpp shows in place of the title.

    /usr/bin/python3 tests/data/pcx/make_fixtures.py    (needs Pillow: Debian's python3-pil)

The program reads no header field: it decodes 64,000 bytes from offset 128 and takes the last
768 bytes of the file as a palette, whatever the file is. These files are what a user might put
there instead of a 320x200 picture of 256 colours:
  pillow-640x480.pcx  8 bits, 640x480, written by Pillow: the stream is longer than 64,000 bytes
  pillow-1bit.pcx     1 bit, 320x200, written by Pillow: the stream is shorter, no palette at the end
  pillow-rgb.pcx      24 bits (three planes), 320x200, written by Pillow
  planar-4bit.pcx     4 bits (four 1-bit planes), 320x200, with its 16 colours in the header and
                      no palette at the end, written here (Pillow writes no such file)
"""

import os
import struct

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def pattern(width, height, cell):
    return [((x // cell) + (y // cell)) for y in range(height) for x in range(width)]


def rle(row):
    """PCX run-length coding of one plane row."""
    out = bytearray()
    i = 0
    while i < len(row):
        n = 1
        while i + n < len(row) and n < 63 and row[i + n] == row[i]:
            n += 1
        if n > 1 or row[i] >= 0xC0:
            out += bytes((0xC0 | n, row[i]))
        else:
            out.append(row[i])
        i += n
    return out


def planar_4bit(width, height):
    pixels = [v % 16 for v in pattern(width, height, 20)]
    line = (width + 7) // 8
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 1, 0, 0, width - 1, height - 1, 72, 72)
    header += bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, i * 8))  # 16 colours
    header += struct.pack("<BBHH", 0, 4, line, 1)
    header += bytes(128 - len(header))
    body = bytearray()
    for y in range(height):
        for plane in range(4):
            bits = bytearray(line)
            for x in range(width):
                if pixels[y * width + x] >> plane & 1:
                    bits[x // 8] |= 0x80 >> (x % 8)
            body += rle(bits)
    return header + body


def main():
    im = Image.new("P", (640, 480))
    im.putpalette([v for i in range(256) for v in (i, 255 - i, (i * 7) & 255)])
    im.putdata([v & 255 for v in pattern(640, 480, 64)])
    im.save(os.path.join(HERE, "pillow-640x480.pcx"))

    im = Image.new("1", (320, 200))
    im.putdata([v & 1 for v in pattern(320, 200, 40)])
    im.save(os.path.join(HERE, "pillow-1bit.pcx"))

    im = Image.new("RGB", (320, 200))
    im.putdata([((v * 40) & 255, 128, 255 - ((v * 40) & 255)) for v in pattern(320, 200, 40)])
    im.save(os.path.join(HERE, "pillow-rgb.pcx"))

    with open(os.path.join(HERE, "planar-4bit.pcx"), "wb") as f:
        f.write(planar_4bit(320, 200))


if __name__ == "__main__":
    main()
