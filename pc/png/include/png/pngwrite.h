// PNG files, with libpng: the one PNG encoder of the system (the recorders' frames and
// screenshots, the font tool's specimens, the PCX tool's pictures). Files are put in place by
// files/output.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "display/picture.h"
#include "error/error.h"

namespace pc::pngwrite {

enum class Effort {
  Fastest,  // least effort, no filtering: a file for every frame of a run
  Default,  // zlib's default
  Best,     // zlib's best
};

// tEXt chunks, keyword and text, in this order.
using Texts = std::vector<std::pair<std::string, std::string>>;

// The bytes of an 8-bit PNG of `picture` (display/picture.h): a palette PNG storing all 256
// entries (those the picture has not, black) for an indexed picture, an RGB PNG otherwise.
// Throws Error for a picture that is not well formed.
std::vector<std::uint8_t> encode(const PictureView& picture, Effort effort = Effort::Default, const Texts& texts = {});

}  // namespace pc::pngwrite
