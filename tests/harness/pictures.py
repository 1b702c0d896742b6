"""Pictures for the studio's tests and benchmark: PNG files made from a function, and the pixels
and palette of the title's PCX files."""

import struct
import zlib


def png_of(width, height, pixel):
    """A PNG (8-bit RGB, not interlaced) of `pixel(x, y)` -> (r, g, b)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def pcx_pixels(pcx):
    """The 320x200 palette indices of an 8-bit PCX, its run-length coding undone."""
    out, at = bytearray(), 128
    while len(out) < 320 * 200 and at < len(pcx) - 769:
        b = pcx[at]
        if b >= 0xC0:
            out += bytes([pcx[at + 1]]) * (b & 0x3F)
            at += 2
        else:
            out.append(b)
            at += 1
    return bytes(out[:320 * 200])


def pcx_rgb(pcx):
    """The 320x200 pixels of an 8-bit PCX as (r, g, b) tuples, through its 768-byte palette."""
    palette = pcx[-768:]
    return [tuple(palette[i * 3: i * 3 + 3]) for i in pcx_pixels(pcx)]
