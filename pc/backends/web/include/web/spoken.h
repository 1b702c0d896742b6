// What a web page gives to screen readers of the text the program reads: the story, a line at a
// time as it begins to crawl.
//
// The machine tells the backend of each line the program takes up from a text file
// (Backend::textRead); the program then draws it over the next frames. The line is said when the
// next new screen is shown, so on the page's clock (the program may run ahead of it through
// retraces that change nothing), and only if it is shown: a line read when no screen follows
// before a mode set (a program without its font reads its story through and clears the screen)
// or before the next line's read was never on the screen, and is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc::web {

// `text`, as the program read it, in words for a screen reader: UTF-8, each byte above 7Fh the
// Latin-1 character of that code (the font's codes are Latin-1), control bytes and the line
// feed as blanks, no blanks at either end. Empty for a line of blanks alone.
std::string spokenText(std::string_view text);

class SpokenLines {
 public:
  // A font with a glyph for every code (Machine::drawnCodes before the program names its own).
  static constexpr std::array<bool, 256> kEveryCode = [] {
    std::array<bool, 256> every{};
    every.fill(true);
    return every;
  }();
  // The program has read `text` (a line, or the next piece of one longer than a read) while
  // the machine had made `modeSets` mode sets. What is said of it is what the program draws of
  // it, a string: up to its first NUL, without the codes that `drawn` lacks (its font has no
  // glyph for them: Machine::drawnCodes).
  void read(std::string_view text, std::uint64_t modeSets, const std::array<bool, 256>& drawn = kEveryCode);
  // A new screen is shown after `modeSets` mode sets: the line to say now, if there is one.
  std::optional<std::string> shown(std::uint64_t modeSets);

 private:
  // What is kept of one line: two crawl lines' worth; a longer one is said cut, with an ellipsis.
  static constexpr std::size_t kLongest = 160;
  std::string pending_;
  bool cut_ = false;  // pending_ lost the rest of its line to kLongest
  bool continues_ = false;  // pending_ has no line end yet: the next read goes on with it
  std::uint64_t modeSets_ = 0;
};

}  // namespace pc::web
