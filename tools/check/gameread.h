// The three data files read as the game reads them: byte by byte through the stream that
// dosfopen gives, with the game's rules for what a failed read, a short file or an odd byte
// makes of them (h/font.cpp, h/pcx.cpp, and the crawl in SOURCE/intro.cpp). What the game
// does not look at (offsets, where a file runs out) is kept too, to explain what it will show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace checktool {

inline constexpr unsigned kScreenWidth = 320;
inline constexpr unsigned kCrawlRow = 150;  // each new pixel row of text is drawn here
inline constexpr unsigned kBandTop = 50;    // the crawl's band: rows 50 to 149
inline constexpr unsigned kBandRows = 100;
inline constexpr unsigned kFramesPerStep = 6;  // one pixel row every six frames
inline constexpr unsigned kLineBytes = 79;     // the crawl reads at most 79 characters a line
inline constexpr std::size_t kPicturePixels = 64000;
inline constexpr unsigned kFirstHeld = 157;  // the title holds 157-175 black, raises them last
inline constexpr unsigned kLastHeld = 175;
inline constexpr unsigned kWhite = 255;  // the title raises 255 from black to white
inline constexpr std::size_t kKeptRepeats = 10;  // repeated font records kept to be named

// One glyph as loadfont leaves it; width 0 is an empty slot.
struct GameGlyph {
  std::uint8_t width = 0;
  std::vector<std::uint8_t> pixels;  // width x height, row by row
  long offset = 0;                   // of its record in the file
};

// A record the loader met: its code and where it starts.
struct FontRecord {
  unsigned code = 0;
  long offset = 0;
};

// The font as loadfont loads it.
struct GameFont {
  int result = 1;           // loadfont's: 0 loaded, 1 not opened, 2 a glyph of no bytes
  std::uint8_t height = 0;  // the height byte; 255 (a failed read) for an empty file
  std::array<GameGlyph, 256> glyphs;
  std::size_t records = 0;               // glyph records read
  long size = 0;                         // bytes in the file
  std::string start;                     // its first bytes, to tell other kinds of file
  std::vector<FontRecord> repeated;      // the first kKeptRepeats records of a code that came before
  std::size_t repeats = 0;               // how many there are in all (each replaces the earlier one)
  std::optional<FontRecord> cut;         // the last record, when the file ends inside it
  std::size_t cutMissing = 0;            // bytes of it past the end (read as 255)
  bool cutInWidth = false;               // the file ends before its width
  std::optional<FontRecord> emptyGlyph;  // the record of no bytes that stopped the load

  // What getfontysize gives the crawl: the height once loaded, else 0.
  unsigned crawlHeight() const { return result == 0 ? height : 0; }
  bool has(unsigned char code) const { return glyphs[code].width > 0; }
};
GameFont readGameFont(std::FILE* file);

// The width in pixels that the crawl draws `text` with: every byte up to a NUL through the
// font, bytes without a glyph taking no room.
unsigned textWidth(const GameFont& font, std::string_view text);

// One line of the crawl as the crawl reads it from the story: at most 79 characters, through
// the first line feed (which it keeps).
struct CrawlLine {
  std::string text;
  std::size_t line = 1;  // the story's line (counted in line feeds) that it starts in
};
// The crawl's lines from the story's text stream (dosfopen's "rt": CRs dropped, 1Ah ends it),
// one at a time, so that a story of any length takes no more memory than a line.
class CrawlReader {
 public:
  explicit CrawlReader(std::FILE* text) : text_(text) {}
  // The next line; nullopt where the crawl ends.
  std::optional<CrawlLine> next();

 private:
  std::FILE* text_;
  std::size_t line_ = 1;
};
// All of them at once (for a story known to be small).
std::vector<CrawlLine> readCrawlLines(std::FILE* text);

using Rgb = std::array<std::uint8_t, 3>;

// The title picture as loadpcxpix and showpcxpal read it.
struct GamePicture {
  std::vector<std::uint8_t> header;                    // the first 128 bytes (fewer when the file is shorter)
  std::vector<std::uint8_t> pixels;                    // the 64,000 decoded pixels
  std::array<Rgb, 256> palette{};                      // the file's 8-bit values; the game shows each >> 2
  long size = 0;                                       // bytes in the file
  bool hasPalette = false;                             // the file holds 768 bytes (else every entry reads 255)
  std::size_t pixelsFromPalette = kPicturePixels;      // the first pixel made of the palette's bytes
  std::size_t pixelsFromFailedReads = kPicturePixels;  // the first pixel of 255 past the end
  std::size_t c0Pixels = 0;                            // pixels of the byte C0h, which other readers take as a run
  long firstC0 = -1;                                   // the offset of the first
};
GamePicture readGamePicture(std::FILE* file);

}  // namespace checktool
