// PNG files in and out, with libpng.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/pcx/pcxfile.h"

namespace pcxtool {

// A PNG as the tool takes it: a palette picture with its indices and palette as stored, or any
// other kind as 8-bit RGBA.
struct PngImage {
  int width = 0;
  int height = 0;
  bool indexed = false;              // a palette PNG (colour type 3) of any bit depth
  std::vector<Rgb> palette;          // indexed: the PLTE entries, as many as stored
  std::vector<std::uint8_t> alphas;  // indexed: the tRNS opacities, as many as stored (the rest opaque)
  bool transparency = false;         // a tRNS chunk or an alpha channel
  bool grey = false;                 // a grey PNG without alpha (pixels are its grey levels)
  std::vector<std::uint8_t> pixels;  // indexed or grey: one byte a pixel; else RGBA, four
};

// The size of a picture, in pixels.
struct PictureSize {
  int width = 0, height = 0;
};

// Throws Error (naming `source`) unless `size` is of at least one pixel each way.
void checkHasPixels(PictureSize size, const std::string& source);

// The size a PNG's header gives, read without decoding its pixels (a file whose header is not
// whole is read by decodePng, which says what is wrong with it); throws Error (naming `source`)
// for what is not a PNG, or a picture without pixels.
PictureSize pngSize(std::span<const std::uint8_t> file, const std::string& source);

// Reads a PNG from its bytes; throws Error (naming `source`) for anything that is not a
// readable PNG, or one larger than kMostPixels or wider than kLongestPcxLine (refused from its
// header, before any pixel is read). Chunks other than IHDR, PLTE, tRNS, IDAT and IEND are
// passed over unread.
PngImage decodePng(std::span<const std::uint8_t> file, const std::string& source);

// The bytes of an 8-bit palette PNG of `picture` with all 256 palette entries, and the text
// chunks given (keyword, text).
std::vector<std::uint8_t> encodePng(const Picture& picture,
                                    const std::vector<std::pair<std::string, std::string>>& texts = {});

}  // namespace pcxtool
