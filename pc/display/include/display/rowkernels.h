// The scaler's loops over one row of pixels: the colours in, the beam's mix across a row, rows
// blended down, the scanlines' brightness. Each takes plain arrays and writes what the formula
// beside it says, to the byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/pixellayout.h"
#include "hardware/vga.h"

namespace pc {

// `a` and `b` mixed byte by byte, `w` / 256 of `b` (w from 0 to 256), rounded:
// (a (256 - w) + b w + 128) >> 8 in each byte.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t keep = 256 - w;
  const std::uint32_t low = (((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * w + 0x00800080) >> 8) & 0x00FF00FF;
  const std::uint32_t high = (((a >> 8) & 0x00FF00FF) * keep + ((b >> 8) & 0x00FF00FF) * w + 0x00800080) & 0xFF00FF00;
  return low | high;
}

// `count` RGB pixels (three bytes each) as framebuffer pixels.
void packRow(const std::uint8_t* rgb, std::size_t count, PixelLayout layout, std::uint32_t* out);
// `count` palette indices as framebuffer pixels, through `colours`.
void lookUpRow(const std::uint8_t* indices, std::size_t count, const std::uint32_t* colours, std::uint32_t* out);
// crt: the beam blends each of `count` framebuffer pixels with its neighbours across the row,
// 1/8 of each and 6/8 its own, byte by byte and rounded, (left + 6 own + right + 4) >> 3, into
// `out` (not `pixels`); the row's ends taken as repeated, so an even colour stays as it is, and
// so do the bytes every pixel has the same (a layout's fixed bits). Each colour a byte of its
// own, this is the beam over the colours, packed. `count` is at least 2.
void beamRow(const std::uint32_t* pixels, std::size_t count, std::uint32_t* out);

// Rows `a` and `b` of `bytes` bytes mixed byte by byte into `out`, `w` / 256 of `b`, rounded as
// blend() does.
void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t bytes, std::uint32_t w);

// crt: the scanline's brightness put on `bytes` bytes of a row from `from` into `to` (which may
// be the same): each byte v becomes v + ((min(3v >> 2, 255 - v) shade + 64) >> 7), the shift
// rounding down, so a line's middle (shade 128) is up to 1.75 times as bright as the colour and
// its gap (-128) down to a quarter, while the mean over a line stays v and nothing clips (a
// bright colour's lines spread, as a CRT's bright lines do).
//
// Worked out a chunk at a time, or where the processor has byte permutes of 128 entries (AVX-512
// VBMI) looked up 64 bytes at a time in a table of the 256 bytes shaded, the same bytes.
// `pastCache`: stored past the processor's caches where it can (a row of a picture too large to
// stay in them, whose lines a store through the cache would first read from memory); the bytes
// are then in memory for others to see (another thread, the display) after finishStreaming().
void shadeRow(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, std::int16_t shade,
              bool pastCache = false);
// Puts the rows shaded past the cache since the last call in memory, after the stores before.
void finishStreaming();

}  // namespace pc
