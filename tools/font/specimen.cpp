#include "tools/font/specimen.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace fonttool {

namespace {

constexpr unsigned kMargin = 4;   // pixels around the sheet
constexpr unsigned kLineGap = 2;  // pixels between lines of text

// Lines of glyph codes, each at most `width` pixels wide (a wider glyph stands alone).
std::vector<std::vector<std::uint8_t>> flow(const Font& font, const std::vector<std::uint8_t>& codes,
                                           unsigned width) {
  std::vector<std::vector<std::uint8_t>> lines(1);
  unsigned used = 0;
  for (const std::uint8_t code : codes) {
    const auto& glyph = font.glyphs[code];
    if (!glyph) continue;
    if (used > 0 && used + glyph->width > width) {
      lines.emplace_back();
      used = 0;
    }
    lines.back().push_back(code);
    used += glyph->width;
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

Image renderSpecimen(const Font& font, const SpecimenOptions& options) {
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
  const unsigned blankLine = !options.lines.empty() && glyphLines > 0 ? 1 : 0;
  const unsigned rows = static_cast<unsigned>(lines.size()) + blankLine;
  image.height = 2 * kMargin + rows * font.height + (rows > 0 ? (rows - 1) * kLineGap : 0);
  image.pixels.assign(std::size_t{image.width} * image.height, options.background);

  unsigned y = kMargin;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == glyphLines && blankLine) y += font.height + kLineGap;
    unsigned x = kMargin;
    for (const std::uint8_t code : lines[i]) {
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

namespace {

// The libpng calls, apart: libpng reports errors by longjmp back to the setjmp here, so this
// function holds nothing that a longjmp could leave half done. False after an error.
bool writePngStream(std::FILE* file, png_structp png, png_infop info, png_uint_32 width,
                    png_uint_32 height, png_colorp colours, png_textp chunks, int chunkCount,
                    const std::uint8_t* pixels, unsigned imageWidth, unsigned scale,
                    png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  if (chunkCount > 0) png_set_text(png, info, chunks, chunkCount);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) {
    const std::uint8_t* source = pixels + std::size_t{y / scale} * imageWidth;
    for (png_uint_32 x = 0; x < width; ++x) row[x] = source[x / scale];
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void writePng(const std::filesystem::path& path, const Image& image, const pc::Palette& palette,
              unsigned scale, const std::vector<std::pair<std::string, std::string>>& text) {
  if (scale < 1 || scale > 16) throw Error("the scale must be 1 to 16");
  if (image.width == 0 || image.height == 0) throw Error("nothing to draw");
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw Error("cannot create " + path.string());

  std::vector<png_color> colours(256);
  for (unsigned i = 0; i < 256; ++i) {
    const auto widen = [](std::uint8_t v) { return static_cast<png_byte>((v << 2) | (v >> 4)); };
    colours[i] = {widen(palette[i][0]), widen(palette[i][1]), widen(palette[i][2])};
  }
  std::vector<std::string> keys, values;
  for (const auto& [key, value] : text) {
    keys.push_back(key);
    values.push_back(value);
  }
  std::vector<png_text> chunks(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = keys[i].data();
    chunks[i].text = values[i].data();
  }
  std::vector<png_byte> row(std::size_t{image.width} * scale);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw Error("out of memory");
  png_infop info = png_create_info_struct(png);
  const bool written =
      info != nullptr &&
      writePngStream(file.get(), png, info, image.width * scale, image.height * scale,
                     colours.data(), chunks.data(), static_cast<int>(chunks.size()),
                     image.pixels.data(), image.width, scale, row.data());
  png_destroy_write_struct(&png, &info);
  if (!written || std::fflush(file.get()) != 0 || std::ferror(file.get()))
    throw Error("cannot write " + path.string());
}

}  // namespace fonttool
