/*
 * Lays out a font's glyphs and sample texts on a sheet of palette indices, then enlarges the sheet
 * and saves it as a PNG. renderSpecimen breaks everything into lines of codes with flow, computes
 * the size from the number of lines, has it checked, and only then allocates and paints. Painting
 * steps by the same margins and gaps as the size computation, so the two must change together.
 * writePng repeats the size check for the enlarged sheet before building it.
 */
#include "tools/font/specimen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "files/output.h"
#include "png/pngwrite.h"

namespace fonttool {

namespace {

constexpr unsigned kMargin = 4;   // pixels around the sheet
constexpr unsigned kLineGap = 2;  // pixels between lines of text

// Lines of glyph codes, each at most `width` pixels wide (a wider glyph stands alone).
std::vector<std::vector<std::uint8_t>> flow(const Font& font, const std::vector<std::uint8_t>& codes, unsigned width) {
  std::vector<std::vector<std::uint8_t>> lines(1);
  unsigned used = 0;
  for (const std::uint8_t code : codes) {
    const auto& glyph = font.glyphs[code];
    if (!glyph) continue;
    // The used > 0 test keeps a glyph wider than the line from leaving an empty line before it.
    if (used > 0 && used + glyph->width > width) {
      lines.emplace_back();
      used = 0;
    }
    lines.back().push_back(code);
    used += glyph->width;
  }
  // Without any drawable code the one starting line is still empty; dropping it makes the result
  // empty, which renderSpecimen tests for.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Refuses a sheet of `width` x `height` pixels beyond the bounds, before it is drawn.
void checkSheetSize(std::uint64_t width, std::uint64_t height) {
  // The sides are tested first, so the product is at most 10^12 and cannot overflow 64 bits.
  if (width <= kLongestSheetSide && height <= kLongestSheetSide && width * height <= kMostSheetPixels) return;
  throw Error("the specimen sheet would be " + std::to_string(width) + "x" + std::to_string(height) +
              " pixels, more than the tool draws (" + std::to_string(kMostSheetPixels) +
              " pixels); give less --text, or a smaller --width or --scale");
}

}  // namespace

Image renderSpecimen(const Font& font, const SpecimenOptions& options) {
  // A sheet of 320 leaves 312 for text; one of 8 or less falls back to 1 instead of wrapping below
  // zero. The widest glyph then raises it if needed, so the sheet may come out wider than asked.
  unsigned textWidth = options.width > 2 * kMargin ? options.width - 2 * kMargin : 1;
  for (const auto& glyph : font.glyphs)
    if (glyph) textWidth = std::max<unsigned>(textWidth, glyph->width);

  std::vector<std::uint8_t> all;
  for (unsigned code = 0; code < 256; ++code) all.push_back(static_cast<std::uint8_t>(code));
  std::vector<std::vector<std::uint8_t>> lines = flow(font, all, textWidth);
  const std::size_t glyphLines = lines.size();
  for (const std::string& text : options.lines) {
    const std::vector<std::uint8_t> codes(text.begin(), text.end());
    auto wrapped = flow(font, codes, textWidth);
    if (wrapped.empty()) wrapped.emplace_back();  // a blank line stays a blank line
    lines.insert(lines.end(), wrapped.begin(), wrapped.end());
  }

  Image image;
  image.width = textWidth + 2 * kMargin;
  // Counts the empty row between the glyphs and the sample lines; the drawing loop skips the same
  // row at i == glyphLines.
  const unsigned blankLine = !options.lines.empty() && glyphLines > 0 ? 1 : 0;
  const unsigned rows = static_cast<unsigned>(lines.size()) + blankLine;
  // Three rows at height 8 give 8 + 24 + 4 = 36. With no rows, rows - 1 would wrap, hence the
  // test.
  const std::uint64_t height = 2 * kMargin + std::uint64_t{rows} * font.height + (rows > 0 ? (rows - 1) * kLineGap : 0);
  checkSheetSize(image.width, height);
  image.height = static_cast<unsigned>(height);
  image.pixels.assign(std::size_t{image.width} * image.height, options.background);

  unsigned y = kMargin;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == glyphLines && blankLine) y += font.height + kLineGap;
    unsigned x = kMargin;
    for (const std::uint8_t code : lines[i]) {
      // flow dropped the codes without a glyph, so the optional holds one.
      const Glyph& glyph = *font.glyphs[code];
      for (unsigned r = 0; r < font.height; ++r)
        for (unsigned k = 0; k < glyph.width; ++k)
          image.pixels[std::size_t{y + r} * image.width + x + k] = glyph.pixels[r * glyph.width + k];
      x += glyph.width;
    }
    y += font.height + kLineGap;
  }
  return image;
}

void writePng(const std::filesystem::path& path, const Image& image, const pc::Palette& palette, unsigned scale,
              const std::vector<std::pair<std::string, std::string>>& text) {
  if (scale < 1 || scale > 16) throw Error("the scale must be 1 to 16");
  if (image.width == 0 || image.height == 0) throw Error("nothing to draw");
  checkSheetSize(std::uint64_t{image.width} * scale, std::uint64_t{image.height} * scale);
  std::vector<pc::Rgb8> colours(256);
  for (unsigned i = 0; i < 256; ++i) colours[i] = pc::toRgb8(palette[i]);
  // Each pixel a block of scale x scale.
  const std::size_t width = std::size_t{image.width} * scale, height = std::size_t{image.height} * scale;
  std::vector<std::uint8_t> pixels(width * height);
  // At scale 2 the output pixel at x 5, y 3 reads the source pixel at x 2, y 1.
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) pixels[y * width + x] = image.pixels[(y / scale) * image.width + x / scale];
  std::vector<std::uint8_t> bytes;
  try {
    bytes = pc::pngwrite::encode(pc::PictureView(static_cast<int>(width), static_cast<int>(height), pixels, colours),
                                 pc::pngwrite::Effort::Default, text);
  } catch (const pc::Error& e) {
    throw Error("cannot write " + path.string() + ": " + e.what());
  }
  pc::outfile::writeFile(path, bytes);
}

}  // namespace fonttool
