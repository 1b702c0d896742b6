// The VGA's 8x16 text-mode font: one glyph for each of the 256 codes of code page 437.
//
// A glyph is 16 scan lines from the top, one byte each, the leftmost pixel in bit 7. The table
// is made from GNU Unifont by data-src/textfont/make_textfont.py (licence: LICENSES/Unifont.txt).
#pragma once

#include <array>
#include <cstdint>

namespace pc {

using Glyph8x16 = std::array<std::uint8_t, 16>;

extern const std::array<Glyph8x16, 256> kTextFont;

}  // namespace pc
