/*
 * Converts between a font in memory and its file bytes, and measures text with it. Reading gathers
 * the whole file before decoding it, and writing encodes the whole font before the file is
 * touched. Records carry no length of their own, so both directions rely on width times height to
 * find where the next one starts.
 */
#include "tools/font/fontfile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "files/output.h"
#include "tools/common/filekind.h"
#include "tools/common/input.h"

namespace fonttool {

std::vector<std::uint8_t> encodeFont(const Font& font) {
  // The braces make a vector of one byte holding the height, not a vector of that many bytes.
  std::vector<std::uint8_t> bytes{font.height};
  for (unsigned code = 0; code < font.glyphs.size(); ++code) {
    const auto& glyph = font.glyphs[code];
    if (!glyph) continue;
    if (glyph->width == 0) throw Error("glyph " + std::to_string(code) + " has width 0, which the game cannot load");
    // A wrong pixel count would shift every record after this one, since a reader steps by width
    // times height.
    if (glyph->pixels.size() != std::size_t{glyph->width} * font.height)
      throw Error("glyph " + std::to_string(code) + " has the wrong number of pixels");
    bytes.push_back(static_cast<std::uint8_t>(code));
    bytes.push_back(glyph->width);
    bytes.insert(bytes.end(), glyph->pixels.begin(), glyph->pixels.end());
  }
  return bytes;
}

Font decodeFont(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) throw Error("the file is empty: a font starts with its height");
  Font font;
  font.height = bytes[0];
  std::size_t at = 1;
  while (at < bytes.size()) {
    const std::uint8_t code = bytes[at];
    if (at + 1 >= bytes.size())
      throw Error("the record of glyph " + std::to_string(code) + " at offset " + std::to_string(at) +
                  " is cut short before its width");
    const std::uint8_t width = bytes[at + 1];
    // Checked for each record, so a height of 0 is refused once a glyph follows it.
    if (width == 0 || font.height == 0)
      throw Error("glyph " + std::to_string(code) + " at offset " + std::to_string(at) +
                  " is empty (width or height 0): the game's loader stops there");
    const std::size_t size = std::size_t{width} * font.height;
    // The check for the width byte above keeps at + 2 within the size, so the subtraction cannot
    // wrap below zero.
    if (bytes.size() - (at + 2) < size)
      throw Error("the record of glyph " + std::to_string(code) + " at offset " + std::to_string(at) +
                  " is cut short: " + std::to_string(size) + " pixels expected, " +
                  std::to_string(bytes.size() - (at + 2)) + " there");
    Glyph glyph;
    glyph.width = width;
    glyph.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + size));
    font.glyphs[code] = std::move(glyph);
    // With height 9 and width 5, a record at offset 1 takes 2 + 45 bytes and the next starts at
    // 48.
    at += 2 + size;
  }
  return font;
}

Font readFontFile(const std::filesystem::path& path) {
  std::ifstream in = tooling::openInput(path);
  // No font is larger than 1 + 256 records of 2 + 255 x 255 bytes.
  constexpr std::size_t kLargest = 1 + 256 * (2 + 255 * 255);
  std::vector<std::uint8_t> bytes;
  char buffer[65536];
  // The last read usually falls short and fails, yet gcount still holds its bytes: a file of 70000
  // bytes comes as 65536, then 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    // Tested after each block, so an oversized file is given up early instead of being held in
    // memory whole.
    if (bytes.size() > kLargest) throw Error(path.string() + " is too large to be a font");
  }
  if (in.bad()) throw Error("cannot read " + path.string());
  try {
    // Decoding comes first because a valid font may start like another kind of file: 1F 8B also
    // means height 31 and a glyph for code 139. The kind is looked up only once decoding has
    // failed.
    return decodeFont(bytes);
  } catch (const Error& e) {
    // A file that is not one in the game's format, but another kind of font, says so.
    if (const auto kind =
            tooling::fileKind({reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 16)}))
      throw Error(path.string() + ": is " + tooling::notAGameFont(*kind));
    throw Error(path.string() + ": " + e.what());
  }
}

void writeFontFile(const std::filesystem::path& path, const Font& font) {
  pc::outfile::writeFile(path, encodeFont(font));
}

unsigned textWidth(const Font& font, std::string_view text) {
  unsigned width = 0;
  for (const char c : text) {
    // char may be signed, and without the cast a byte such as 0xE9 could become a huge index.
    const auto& glyph = font.glyphs[static_cast<unsigned char>(c)];
    if (glyph) width += glyph->width;
  }
  return width;
}

}  // namespace fonttool
