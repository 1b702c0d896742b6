// PNG pictures into 256-colour pictures: palette PNGs as they are, grey ones onto a grey ramp,
// all others quantised by libimagequant.
#pragma once

#include <string>
#include <vector>

#include "tools/pcx/pcxfile.h"
#include "tools/pcx/pngfile.h"

namespace pcxtool {

struct QuantiseOptions {
  int colours = 256;    // 2 to 256
  bool dither = true;   // Floyd-Steinberg dithering of the remapped pixels
};

// The picture of `png`: a palette PNG keeps its indices and palette exactly (entries it does
// not have are black); a grey PNG without alpha maps grey level g to index g of a grey ramp
// (when all 256 colours are allowed); any other is put on black where it is transparent and quantised to `options.colours`
// colours. Adds to `warnings` what is lost (transparency).
Picture pictureFromPng(const PngImage& png, const QuantiseOptions& options, const std::string& source,
                       std::vector<std::string>* warnings = nullptr);

// Quantises RGBA pixels (alpha ignored) with libimagequant; throws Error when it fails.
Picture quantise(int width, int height, const std::vector<std::uint8_t>& rgba, const QuantiseOptions& options);

}  // namespace pcxtool
