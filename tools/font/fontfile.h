// The game's font file, as the tool reads and writes it.
//
//   byte 0        glyph height in pixels (all glyphs share it)
//   then records  code (1 byte), width (1 byte), width x height pixels (palette indices, row
//                 by row from the top, each row left to right), to the end of the file
//
// The game's loader stops with an error at a glyph of width 0, and fills a record cut short
// with bytes of 255; the tool writes neither, and refuses both when it reads a file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace fonttool {

// A bad input or a failed write: a message for the user, one line.
using pc::Error;

struct Glyph {
  std::uint8_t width = 0;
  std::vector<std::uint8_t> pixels;  // width x height, row by row
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

struct Font {
  std::uint8_t height = 0;
  std::array<std::optional<Glyph>, 256> glyphs;  // by character code
  friend bool operator==(const Font&, const Font&) = default;
};

// The bytes of the font file. Throws Error for a glyph of width 0 or of the wrong pixel count.
std::vector<std::uint8_t> encodeFont(const Font& font);
// The font a file holds; a code that comes twice keeps its later glyph, as in the game.
// Throws Error for a record cut short, a glyph of width 0 or an empty file.
Font decodeFont(std::span<const std::uint8_t> bytes);

Font readFontFile(const std::filesystem::path& path);
// Writes the font file; it takes `path`'s place only when complete (files/output.h).
void writeFontFile(const std::filesystem::path& path, const Font& font);

// The width in pixels of `text` drawn edge to edge; codes without a glyph take no room.
unsigned textWidth(const Font& font, std::string_view text);

}  // namespace fonttool
