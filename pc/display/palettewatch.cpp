#include "display/palettewatch.h"

#include "hardware/screenwatch.h"

namespace pc {

void PaletteWatch::take(const Picture& image, PixelLayout layout) {
  anyMoved_ = false;
  if (!image.indexed()) return;
  std::array<std::uint32_t, 256> colours;
  colours.fill(layout.fixedBits);
  rgb_.fill(Rgb8{});
  for (std::size_t i = 0; i < image.palette.size() && i < 256; ++i) {
    const Rgb8& c = image.palette[i];
    colours[i] = layout.pack(c.r, c.g, c.b);
    rgb_[i] = c;
  }
  for (std::size_t i = 0; i < 256; ++i) {
    moved_[i] = colours[i] != colours_[i];
    anyMoved_ = anyMoved_ || moved_[i];
  }
  colours_ = colours;
}

bool PaletteWatch::keeps(const std::uint8_t* row, std::size_t count) const {
  if (!anyMoved_ || count == 0) return true;
  if (moved_[row[0]]) return false;
  // A row of one colour (the black between lines of text) at the speed of a compare.
  const std::size_t rest = count - 1;
  if (sameBytes(row, row + 1, rest)) return true;
  // Eight pixels to a test.
  std::size_t x = 1;
  for (; x + 8 <= count; x += 8) {
    unsigned any = 0;
    for (std::size_t i = 0; i < 8; ++i) any |= moved_[row[x + i]];
    if (any) return false;
  }
  for (; x < count; ++x)
    if (moved_[row[x]]) return false;
  return true;
}

}  // namespace pc
