// Glyph Bitmap Distribution Format (BDF 2.1), the text form of X11 bitmap fonts: the parts a
// bitmap font needs (ascent, descent, and each glyph's encoding, advance, box and bitmap).
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace fonttool {

struct BdfGlyph {
  std::string name;
  int encoding = -1;                              // -1: not in the font's encoding
  int advance = 0;                                // DWIDTH x, in pixels
  int width = 0, height = 0, xoff = 0, yoff = 0;  // BBX: the bitmap's box against the origin
  std::vector<std::vector<bool>> rows;            // height rows of width bits, top row first
};

struct BdfFont {
  int ascent = 0;   // pixels above the baseline
  int descent = 0;  // pixels below it
  std::vector<BdfGlyph> glyphs;
};

// Parses a BDF font; `source` names it in error messages ("source:line: what is wrong").
// Throws pc::Error.
BdfFont parseBdf(std::istream& in, const std::string& source);

}  // namespace fonttool
