// PNG pictures into 256-colour pictures: palette PNGs as they are, grey ones onto a grey ramp,
// all others quantised by libimagequant.
#pragma once

#include <string>
#include <vector>

#include "tools/pcx/pcxfile.h"
#include "tools/pcx/pngfile.h"

namespace pcxtool {

struct QuantiseOptions {
  int colours = 256;   // 2 to 256
  bool dither = true;  // Floyd-Steinberg dithering of the remapped pixels
  // For the title screen, which holds entries 157-175 black until the rest has shown and then
  // raises them, and raises entry 255 from black to white whatever its colour: pictures are
  // quantised into the other entries (at most 236 colours), the darkest in entry 0 (which the
  // screen below the unrolling rows shows), and the pixels marked in `rising` into 157-175.
  bool title = false;
  std::vector<std::uint8_t> rising;  // with `title`: empty, or one byte a pixel, non-zero to rise last
  // Empty, or one byte a pixel, non-zero in the bars of a padded picture: those pixels are
  // colour 0, which is black, and the picture is quantised into the other entries.
  std::vector<std::uint8_t> bars;
};

// The title screen's entries: 157-175 held back and raised last, 255 raised to white.
inline constexpr int kFirstRising = 157;
inline constexpr int kRisingEntries = 19;
inline constexpr int kTitleWhite = 255;
// The colours a picture for the title screen has outside 157-175 and 255.
inline constexpr int kTitleColours = 256 - kRisingEntries - 1;

// The picture of `png`: a palette PNG keeps its indices and palette exactly (entries it does
// not have are black); a grey PNG without alpha maps grey level g to index g of a grey ramp
// (when all 256 colours are allowed and not for the title); any other is put on black where it
// is transparent and quantised to `options.colours` colours (for the title, as described in
// QuantiseOptions). Adds to `warnings` what is lost (transparency). Throws Error for a `rising`
// mask of the wrong size, or given with a palette PNG.
Picture pictureFromPng(const PngImage& png, const QuantiseOptions& options, const std::string& source,
                       std::vector<std::string>* warnings = nullptr);

// Quantises RGBA pixels (alpha ignored) with libimagequant; throws Error when it fails.
Picture quantise(int width, int height, const std::vector<std::uint8_t>& rgba, const QuantiseOptions& options);

// The rising mask of `mask` (one byte a pixel: 1 where it is light and opaque, 0 elsewhere).
std::vector<std::uint8_t> risingMask(const PngImage& mask);

}  // namespace pcxtool
