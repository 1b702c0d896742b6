/*
 * Checks that a picture's size, palette and pixel bytes agree, and compares two pictures by the
 * colours they show, so that differently ordered palettes or an indexed and an RGB picture can
 * still match.
 */
#include "display/picture.h"

#include <algorithm>
#include <array>

namespace pc {

bool PictureView::wellFormed() const {
  if (width <= 0 || height <= 0 || palette.size() > 256) return false;
  // Widened before multiplying, so that a large picture does not overflow int.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixels.size() != count * (indexed() ? 1 : 3)) return false;
  return !indexed() || std::all_of(pixels.begin(), pixels.end(), [&](std::uint8_t i) { return i < palette.size(); });
}

namespace {

std::uint32_t pack(const Rgb8& c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

}  // namespace

bool looksAlike(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return false;
  if (a.palette == b.palette) return a.pixels == b.pixels;
  if (a.indexed() && b.indexed()) {
    // Each palette packed; past a palette's end a colour no entry packs to, so that a stray index
    // differs from everything.
    const auto packed = [](const std::vector<Rgb8>& table, std::uint32_t missing) {
      std::array<std::uint32_t, 256> out;
      out.fill(missing);
      for (std::size_t i = 0; i < table.size() && i < out.size(); ++i) out[i] = pack(table[i]);
      return out;
    };
    // Checked first because the loop below reads both pixel arrays up to the length of a's.
    if (a.pixels.size() != b.pixels.size()) return false;
    // pack leaves the top byte 0, so neither marker equals a colour; they also differ from each
    // other, so index 20 in two 16-entry palettes compares unequal.
    const auto mine = packed(a.palette, 0xFF000000u), theirs = packed(b.palette, 0xFE000000u);
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
      if (mine[a.pixels[i]] != theirs[b.pixels[i]]) return false;
    return true;
  }
  // At least one picture is RGB here, so pixels are compared as colours, not bytes.
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (!(a.at(x, y) == b.at(x, y))) return false;
  return true;
}

}  // namespace pc
