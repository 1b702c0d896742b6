// PNG files, with libpng: the one PNG encoder of the system (the recorders' frames and
// screenshots, the font tool's specimens, the PCX tool's pictures). Files are put in place by
// files/output.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pc::pngwrite {

// What went wrong, one line.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Effort {
  Fastest,  // least effort, no filtering: a file for every frame of a run
  Default,  // zlib's default
  Best,     // zlib's best
};

struct Image {
  int width = 0, height = 0;
  // Palette pictures: one index a pixel, and the palette (stored with all 256 entries, those
  // not given black). RGB pictures (an empty palette): three bytes a pixel, red, green, blue.
  std::span<const std::uint8_t> pixels;
  std::span<const std::array<std::uint8_t, 3>> palette;
  // tEXt chunks, keyword and text, in this order.
  std::vector<std::pair<std::string, std::string>> texts;
};

// The bytes of an 8-bit PNG of `image`. Throws Error for a malformed image.
std::vector<std::uint8_t> encode(const Image& image, Effort effort = Effort::Default);

}  // namespace pc::pngwrite
