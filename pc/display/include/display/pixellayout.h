// The framebuffer pixels the scaler writes: 32 bits, each colour a whole byte.
#pragma once

#include <cstdint>

namespace pc {

// Where red, green and blue go in a 32-bit framebuffer pixel, each a whole byte (shifts of 0, 8,
// 16 or 24); `fixedBits` are always set (an opaque alpha channel).
struct PixelLayout {
  int redShift = 16, greenShift = 8, blueShift = 0;
  std::uint32_t fixedBits = 0;
  bool operator==(const PixelLayout&) const = default;

  std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return (std::uint32_t{r} << redShift) | (std::uint32_t{g} << greenShift) | (std::uint32_t{b} << blueShift) |
           fixedBits;
  }
};

}  // namespace pc
