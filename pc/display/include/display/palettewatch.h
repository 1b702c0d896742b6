// The palette of the indexed pictures the scaler draws, in framebuffer pixels, and which entries
// the latest palette changed: a row of the same indices that shows none of them looks as it did.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "display/picture.h"
#include "display/pixellayout.h"

namespace pc {

class PaletteWatch {
 public:
  // Takes the palette of `image` in `layout` (an index past its colours black) and marks the
  // entries whose framebuffer pixel differs from the last palette taken. An RGB picture has no
  // palette: nothing is marked.
  void take(const Picture& image, PixelLayout layout);
  // Whether a row of `count` indices shows no entry the latest palette changed.
  bool keeps(const std::uint8_t* row, std::size_t count) const;

  const std::uint32_t* colours() const { return colours_.data(); }

 private:
  std::array<std::uint32_t, 256> colours_{};  // in framebuffer pixels
  std::array<std::uint8_t, 256> moved_{};     // which entries the latest palette changed
  bool anyMoved_ = false;
};

}  // namespace pc
