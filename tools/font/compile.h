// Turning a BDF font into the game's font: colours, and each glyph trimmed to its ink.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/font/bdf.h"
#include "tools/font/fontfile.h"

namespace fonttool {

struct CompileOptions {
  std::uint8_t ink = 15;                    // palette index of the glyphs' pixels (white)
  std::uint8_t background = 0;              // palette index of the rest of each cell (black)
  std::optional<std::uint8_t> shadow;       // palette index of a shadow one pixel right and below
  bool proportional = true;                 // trim each glyph to its ink; else keep its advance
  unsigned spacing = 1;                     // blank columns after a trimmed glyph
  std::optional<unsigned> spaceWidth;       // width of a glyph without ink (default: half the advance)
  unsigned firstCode = 32, lastCode = 126;  // the codes taken (default: printable ASCII)
};

// The font's cell is its ascent plus descent high, the baseline `descent` rows above the
// bottom. Glyphs outside the code range or the encoding are left out; ink outside the cell is
// cut off, with a note in `warnings`. Throws Error when the result would not load in the game.
Font compileBdf(const BdfFont& bdf, const CompileOptions& options, std::vector<std::string>* warnings = nullptr);

}  // namespace fonttool
