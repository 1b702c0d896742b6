// A specimen sheet of a font: every glyph, then sample lines, drawn as the game draws them
// (glyphs edge to edge, each painting its whole cell) on the mode 13h default palette.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "hardware/vga.h"
#include "tools/font/fontfile.h"

namespace fonttool {

struct SpecimenOptions {
  unsigned width = 320;            // the sheet's width in font pixels (the game's screen)
  std::vector<std::string> lines;  // sample lines under the glyphs; wrapped to the width
  std::uint8_t background = 0;     // palette index between and around the lines
};

// An image of palette indices.
struct Image {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // row by row
};

// The largest sheet drawn, before and after scaling: at most this many pixels (one byte each),
// and no side longer than libpng writes by default.
inline constexpr std::uint64_t kMostSheetPixels = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kLongestSheetSide = 1'000'000;

// Throws Error for a sheet larger than the bounds above.
Image renderSpecimen(const Font& font, const SpecimenOptions& options);

// Writes `image` as an indexed PNG, each pixel `scale` x `scale`, with `palette` (6-bit
// components) and `text` as tEXt chunks (keyword, value); the file takes `path`'s place only
// when complete (files/output.h). Throws Error, also for a scaled sheet beyond the bounds.
void writePng(const std::filesystem::path& path, const Image& image, const pc::Palette& palette, unsigned scale,
              const std::vector<std::pair<std::string, std::string>>& text);

}  // namespace fonttool
