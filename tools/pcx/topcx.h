// What topcx does with a picture once it is read, and fitted when it had to be: the rules of
// quorvane-pcx that need no libvips (a 320x200 PNG taken as it is, the size refused otherwise,
// the quantising, what it says of the result), which the studio's module compiles for the page
// too. fit.h reads and fits the other pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/pcx/convert.h"
#include "tools/pcx/pngfile.h"

namespace pcxtool {

// How a picture of another size than 320x200 is made into the screen's: its pixels taken as
// square and the result as the 4:3 monitor shows it.
enum class Fit {
  none,     // kept at its size (for PCX pictures other than the game's)
  crop,     // scaled to fill the screen, the overflow cut off on both sides evenly
  pad,      // scaled to fit whole, the bars beside or above and below it in colour 0
  stretch,  // scaled to the screen in each direction on its own
};

// --fit's word for `fit`, and the fit of a word (nullopt for an unknown one).
const char* fitName(Fit fit);
std::optional<Fit> fitNamed(const std::string& name);

// A picture read for conversion: as PngImage describes it, and for a padded one the bars (one
// byte a pixel, non-zero in a bar), which are to be colour 0.
struct LoadedPicture {
  PngImage image;
  int sourceWidth = 0, sourceHeight = 0;  // the size of the file's picture, before fitting
  std::vector<std::uint8_t> bars;
};

// Throws Error (naming `source` and --fit) for a picture of `size` other than the screen's
// (320x200) when no fit is given.
void checkScreenSize(PictureSize size, const std::string& source, std::optional<Fit> fit);

// The PNG in `file` taken as topcx takes it without --fit: at 320x200 as decodePng reads it,
// any other size refused as checkScreenSize says. Throws Error.
LoadedPicture loadScreenPng(std::span<const std::uint8_t> file, const std::string& source);

// Throws Error unless the rising mask `mask` (of `maskSize`) is the size of `input`'s picture.
void checkMaskSize(PictureSize maskSize, const LoadedPicture& picture, const std::string& mask,
                   const std::string& input);

// One thing topcx says of a conversion (quorvane-pcx prints it after "note: " or "warning: ").
struct Said {
  enum class Kind { note, warning } kind;
  std::string text;
};

// topcx's result: the bytes of the PCX, and what it says of the picture, in order.
struct Converted {
  std::vector<std::uint8_t> pcx;
  std::vector<Said> said;
};

// The PCX of `loaded` (read from `input`, to be written to `output`) quantised as `options`
// say (its bars are `loaded`'s), and what topcx says of it: what PCX cannot hold, a size the
// game does not show, and what the title screen will do with its colours (the pixels in the
// entries that rise last unsaid when `risingAsked`). Throws Error.
Converted convertPicture(const LoadedPicture& loaded, QuantiseOptions options, const std::string& input,
                         const std::string& output, bool risingAsked);

}  // namespace pcxtool
