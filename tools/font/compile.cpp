#include "tools/font/compile.h"

#include <algorithm>

namespace fonttool {

namespace {

// A glyph's ink as a grid in cell rows: ink[y][x] with x counted from the glyph's origin
// plus `left`, which makes the leftmost column 0.
struct Ink {
  int left = 0;  // origin-relative x of column 0
  int columns = 0;
  std::vector<std::vector<bool>> rows;  // cell height rows
  bool any = false;
};

Ink inkOf(const BdfGlyph& g, int ascent, int height, bool& clipped) {
  Ink ink;
  int minX = 0, maxX = -1;
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i)
      if (g.rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]) {
        const int x = g.xoff + i;
        if (!ink.any || x < minX) minX = x;
        if (!ink.any || x > maxX) maxX = x;
        ink.any = true;
      }
  if (!ink.any) return ink;
  ink.left = minX;
  ink.columns = maxX - minX + 1;
  ink.rows.assign(static_cast<std::size_t>(height), std::vector<bool>(static_cast<std::size_t>(ink.columns)));
  const int top = ascent - (g.yoff + g.height);  // cell row of the bitmap's top row
  for (int j = 0; j < g.height; ++j)
    for (int i = 0; i < g.width; ++i) {
      if (!g.rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]) continue;
      const int y = top + j;
      if (y < 0 || y >= height) {
        clipped = true;
        continue;
      }
      ink.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(g.xoff + i - minX)] = true;
    }
  return ink;
}

}  // namespace

Font compileBdf(const BdfFont& bdf, const CompileOptions& options, std::vector<std::string>* warnings) {
  const int height = bdf.ascent + bdf.descent;
  if (height < 1 || height > 255)
    throw Error("the font is " + std::to_string(height) + " pixels high; the game's fonts are 1 to 255");
  if (options.firstCode > options.lastCode || options.lastCode > 255)
    throw Error("the codes to take must be a range within 0-255");
  const auto warn = [&](const std::string& what) {
    if (warnings) warnings->push_back(what);
  };

  Font font;
  font.height = static_cast<std::uint8_t>(height);
  for (const BdfGlyph& g : bdf.glyphs) {
    if (g.encoding < 0 || static_cast<unsigned>(g.encoding) < options.firstCode ||
        static_cast<unsigned>(g.encoding) > options.lastCode)
      continue;
    const unsigned code = static_cast<unsigned>(g.encoding);
    bool clipped = false;
    const Ink ink = inkOf(g, bdf.ascent, height, clipped);
    const int shadowExtra = options.shadow ? 1 : 0;

    // The cell: which origin-relative columns it covers.
    int cellLeft, cellWidth;
    if (!ink.any) {
      cellLeft = 0;
      cellWidth =
          static_cast<int>(options.spaceWidth.value_or(static_cast<unsigned>(std::max(1, (g.advance + 1) / 2))));
    } else if (options.proportional) {
      cellLeft = ink.left;
      cellWidth = ink.columns + shadowExtra + static_cast<int>(options.spacing);
    } else {
      cellLeft = 0;
      cellWidth = g.advance;
      if (ink.left < 0 || ink.left + ink.columns + shadowExtra > g.advance) clipped = true;
    }
    if (cellWidth < 1 || cellWidth > 255)
      throw Error("glyph '" + g.name + "' (code " + std::to_string(code) + ") would be " + std::to_string(cellWidth) +
                  " pixels wide; the game's glyphs are 1 to 255");
    if (clipped) warn("glyph '" + g.name + "' (code " + std::to_string(code) + ") has ink outside its cell, cut off");
    if (font.glyphs[code]) warn("code " + std::to_string(code) + " comes twice; the later glyph is kept");

    Glyph out;
    out.width = static_cast<std::uint8_t>(cellWidth);
    out.pixels.assign(static_cast<std::size_t>(cellWidth) * static_cast<std::size_t>(height), options.background);
    const auto inkAt = [&](int x, int y) {  // x in cell columns
      const int column = x + cellLeft - ink.left;
      if (!ink.any || y < 0 || y >= height || column < 0 || column >= ink.columns) return false;
      return static_cast<bool>(ink.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(column)]);
    };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < cellWidth; ++x) {
        std::uint8_t& pixel = out.pixels[static_cast<std::size_t>(y * cellWidth + x)];
        if (inkAt(x, y))
          pixel = options.ink;
        else if (options.shadow && inkAt(x - 1, y - 1))
          pixel = *options.shadow;
      }
    font.glyphs[code] = std::move(out);
  }
  return font;
}

}  // namespace fonttool
