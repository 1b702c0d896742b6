// What the crawl makes of one line of the story: the characters the font has no glyph for, and
// a crawl line wider than the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tools/check/gameread.h"

namespace checktool {

// The characters of one line of the story (without its line feed), given a piece at a time,
// that the font has no glyph for: the first kListedGlyphless each once with the column it first
// comes at (and how often it comes), the others counted. A character is a UTF-8 sequence, or a
// byte that is none: it is counted once, also where the crawl's reads of 79 bytes cut it in
// two, and only when the font has a glyph for none of its bytes (else the crawl shows those).
class Glyphless {
 public:
  explicit Glyphless(const GameFont& font) : font_(font) {}

  void add(std::string_view piece);
  // How many characters of the line have no glyph in all; ends the line.
  std::size_t count();
  // "'é' (U+00E9, UTF-8 C3 A9) at column 6, tab (09) 2 times from column 8 and 3 others".
  std::string list() const;

 private:
  static constexpr std::size_t kListedGlyphless = 8;
  struct Missing {
    std::uint32_t key;  // the code point of a UTF-8 sequence, else 0x200000 + the byte
    std::string what;
    std::size_t column = 0, times = 0;
  };

  // Takes the characters of pending_; one whose UTF-8 sequence may go on in the next piece
  // waits for it, unless the line ends.
  void scan(bool end);
  void note(std::string_view sequence);

  const GameFont& font_;
  std::string pending_;
  std::size_t column_ = 0, count_ = 0;
  std::vector<Missing> listed_;
  std::unordered_set<std::uint32_t> others_;
};

// Whether a crawl line draws any pixel but colour 0 (the cleared screen's).
bool visible(const GameFont& font, std::string_view text);

// What happens to a crawl line wider than the screen, drawn on row 150: "is 360 pixels wide in
// the font, and the screen 320: from column 54 ("WWWWWWW") on it is cut off", and what stays
// of it on the screen.
std::string overflow(const GameFont& font, std::string_view text);

}  // namespace checktool
