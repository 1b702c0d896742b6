/*
 * Measures text of the story against the font, for the findings of storycheck.cpp. A Glyphless
 * serves one story line: add() takes its pieces in order, count() settles what is still waiting,
 * and list() then words the result. Between pieces it holds back the bytes of a character that may
 * be incomplete, so characters and columns come out the same wherever the line was cut. The two
 * free functions keep no state and look at one crawl line's glyph pixels, stopping at a NUL.
 */
#include "tools/check/storyline.h"

#include <algorithm>
#include <cstdio>

#include "error/quote.h"
#include "tools/check/words.h"

namespace checktool {

namespace {

// Of the text past a screen's width, what a finding quotes.
constexpr std::size_t kQuotedCharacters = 12;

}  // namespace

// When one piece ends in C3 and the next starts with A9, the C3 stays in pending_ and the two are
// taken together as one "é".
void Glyphless::add(std::string_view piece) {
  pending_ += piece;
  scan(false);
}

// Has to come before list(): a sequence left unfinished at the line's end is noted only here, byte
// by byte. A second call finds nothing pending and gives the same number.
std::size_t Glyphless::count() {
  scan(true);
  return count_;
}

std::string Glyphless::list() const {
  std::string out;
  for (std::size_t k = 0; k < listed_.size(); ++k) {
    const Missing& m = listed_[k];
    out += (k ? ", " : "") + m.what +
           (m.times == 1 ? " at column " : " " + std::to_string(m.times) + " times from column ") +
           std::to_string(m.column);
  }
  // others_ is a set, so this is the number of different characters left out, while count_ counts
  // each occurrence.
  if (!others_.empty()) out += " and " + plural(others_.size(), "other", "others");
  return out;
}

void Glyphless::scan(bool end) {
  const std::string_view text = pending_;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A UTF-8 sequence: its lead byte says how many continuation bytes follow.
    std::size_t length = byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 && byte < 0xE0 ? 2 : 1;
    // The sequence runs past the bytes at hand. It waits only if all bytes after the first are
    // continuation bytes and the line goes on; otherwise its first byte stands alone.
    if (length > 1 && i + length > text.size()) {
      bool cut = true;
      for (std::size_t k = i + 1; k < text.size(); ++k)
        cut = cut && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
      if (cut && !end) break;
      length = 1;
    }
    // A byte that does not continue the sequence sets length to 1, which also ends this loop; the
    // scan then resumes at the very next byte.
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 1;
    // Columns count characters from 1, not bytes: a two-byte "é" moves on by one.
    ++column_;
    bool none = true;
    for (std::size_t k = 0; k < length; ++k) none = none && !font_.has(static_cast<unsigned char>(text[i + k]));
    // A NUL takes a column but is not noted, since the story check reports it in a finding of its
    // own.
    if (none && byte != 0) note(text.substr(i, length));
    i += length;
  }
  // Drops what was taken and keeps a waiting sequence, at which i stopped. `text` views pending_
  // and must not be used after this.
  pending_.erase(0, i);
}

void Glyphless::note(std::string_view sequence) {
  const auto byte = static_cast<unsigned char>(sequence[0]);
  std::uint32_t key = 0x200000 + byte;
  if (sequence.size() > 1) {
    // The mask strips the length bits of the lead byte. For C3 A9 it is FF >> 3 = 1F, giving 3,
    // and then 3 << 6 | 29h = E9h. Four bytes give at most 1FFFFFh, so no code point meets the
    // 200000h keys of single bytes.
    key = byte & (0xFF >> (sequence.size() + 1));
    for (std::size_t k = 1; k < sequence.size(); ++k)
      key = (key << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  }
  ++count_;
  // Looked up before the list's limit is tested, so that a listed character keeps counting its
  // repeats once the list is full.
  auto it = std::find_if(listed_.begin(), listed_.end(), [&](const Missing& m) { return m.key == key; });
  if (it != listed_.end()) {
    ++it->times;
    return;
  }
  if (listed_.size() == kListedGlyphless) {
    others_.insert(key);
    return;
  }
  std::string what = codeName(byte);
  if (sequence.size() > 1) {
    std::string bytes;
    for (std::size_t k = 0; k < sequence.size(); ++k)
      bytes += (k ? " " : "") + hex2(static_cast<unsigned char>(sequence[k]));
    char u[16];
    std::snprintf(u, sizeof u, "U+%04lX", static_cast<unsigned long>(key));
    what = pc::quoted(sequence) + " (" + u + ", UTF-8 " + bytes + ")";
  }
  listed_.push_back({key, what, column_, 1});
}

bool visible(const GameFont& font, std::string_view text) {
  for (const char c : text) {
    if (c == '\0') break;
    for (const std::uint8_t p : font.glyphs[static_cast<unsigned char>(c)].pixels)
      if (p != 0) return true;
  }
  return false;
}

// The pixels past 320 fall onto row 151 (and on), which the next pixel row of the line
// overwrites; only its last pixel row's stay, and the crawl then copies them into the band at
// every step.
std::string overflow(const GameFont& font, std::string_view text) {
  // The text must be wider than the screen, as takePart makes sure, and the font at least one row
  // high. Otherwise cutAt stays 0 and cutAt - 1 below is out of range.
  unsigned x = 0;
  std::size_t cutAt = 0;
  bool lastRowShows = false, belowShows = false;
  const unsigned last = font.height - 1u;
  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    const GameGlyph& g = font.glyphs[static_cast<unsigned char>(text[i])];
    // The first glyph to cross the right edge: with glyphs 6 pixels wide the 54th starts at 318
    // and ends at 324, so the cut is at column 54.
    if (x <= kScreenWidth && x + g.width > kScreenWidth && cutAt == 0) cutAt = i + 1;
    for (unsigned k = 0; k < g.width; ++k) {
      const unsigned px = x + k;
      const std::uint8_t p = g.pixels[std::size_t{last} * g.width + k];
      if (px >= kScreenWidth && px < 2 * kScreenWidth && p != 0) lastRowShows = true;
      // Two or more rows further down: pixel 650 of a line drawn on row 150 lands on row 152 at
      // pixel 10. Pixels that would land past the end of the picture are not counted.
      for (unsigned row = 0; row <= last && !belowShows; ++row)
        if (px >= 2 * kScreenWidth && g.pixels[std::size_t{row} * g.width + k] != 0 &&
            (kCrawlRow + px / kScreenWidth) * kScreenWidth + px % kScreenWidth < kPicturePixels)
          belowShows = true;
    }
    x += g.width;
  }
  std::string_view rest = text.substr(cutAt - 1);
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  std::string message = "is " + std::to_string(x) + " pixels wide in the font, and the screen 320: from column " +
                        std::to_string(cutAt) + " (\"" + pc::printable(rest, kQuotedCharacters) +
                        "\") on it is cut off";
  if (lastRowShows)
    message +=
        ", and what its last pixel row has past 320 pixels stays on the row under the band and shows there, "
        "and beyond the end of every later line, until the crawl ends";
  if (belowShows) message += "; what it has past 640 pixels is left on the screen below the band";
  return message;
}

}  // namespace checktool
