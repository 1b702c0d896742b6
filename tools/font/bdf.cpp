#include "tools/font/bdf.h"

#include <charconv>
#include <optional>
#include <sstream>

#include "tools/font/fontfile.h"

namespace fonttool {

namespace {

// Limits that keep a hostile file from asking for unbounded memory.
constexpr std::size_t kLongestLine = 65536;
constexpr int kLargestBox = 1024;
constexpr std::size_t kMostGlyphs = 65536;
// The range of a font's metrics (advances, offsets, ascent and descent): X's own bitmap fonts
// hold them in 16 bits, and with them so bounded no sum of them can overflow.
constexpr int kLeastMetric = -32768;
constexpr int kMostMetric = 32767;

class Parser {
 public:
  Parser(std::istream& in, std::string source) : in_(in), source_(std::move(source)) {}

  BdfFont parse() {
    if (!next() || keyword() != "STARTFONT") fail("not a BDF font (no STARTFONT line)");
    BdfFont font;
    std::optional<int> ascent, descent, boxHeight, boxYoff;
    bool ended = false;
    while (next()) {
      const std::string key = keyword();
      if (key == "FONTBOUNDINGBOX") {
        const auto v = metrics(4);
        boxHeight = v[1];
        boxYoff = v[3];
      } else if (key == "FONT_ASCENT") {
        ascent = metrics(1)[0];
      } else if (key == "FONT_DESCENT") {
        descent = metrics(1)[0];
      } else if (key == "STARTCHAR") {
        if (font.glyphs.size() >= kMostGlyphs) fail("too many glyphs");
        font.glyphs.push_back(glyph());
      } else if (key == "ENDFONT") {
        ended = true;
        break;
      }
      // Every other line (properties, comments, metrics we do not use) is passed over.
    }
    if (!ended) fail("the font ends without ENDFONT");
    if (!ascent && boxHeight) ascent = *boxHeight + *boxYoff;
    if (!descent && boxYoff) descent = -*boxYoff;
    if (!ascent || !descent) fail("no FONT_ASCENT/FONT_DESCENT and no FONTBOUNDINGBOX");
    font.ascent = *ascent;
    font.descent = *descent;
    if (font.ascent + font.descent <= 0 || font.ascent + font.descent > kLargestBox)
      fail("the font's height (ascent + descent) is " + std::to_string(font.ascent + font.descent));
    return font;
  }

 private:
  BdfGlyph glyph() {
    BdfGlyph g;
    g.name = rest();
    bool haveBox = false;
    while (next()) {
      const std::string key = keyword();
      if (key == "ENCODING") {
        g.encoding = integers(1, 2)[0];
      } else if (key == "DWIDTH") {
        g.advance = metrics(2)[0];
      } else if (key == "BBX") {
        const auto v = metrics(4);
        if (v[0] < 0 || v[1] < 0 || v[0] > kLargestBox || v[1] > kLargestBox)
          fail("glyph '" + g.name + "' has a box of " + std::to_string(v[0]) + "x" + std::to_string(v[1]));
        g.width = v[0];
        g.height = v[1];
        g.xoff = v[2];
        g.yoff = v[3];
        haveBox = true;
      } else if (key == "BITMAP") {
        if (!haveBox) fail("glyph '" + g.name + "' has its BITMAP before its BBX");
        bitmap(g);
        // The bitmap ends the glyph: a row or a keyword after it is a BBX that does not fit.
        if (!next()) fail("the file ends inside glyph '" + g.name + "'");
        if (keyword() != "ENDCHAR")
          fail("glyph '" + g.name + "' has '" + trimmed().substr(0, 40) + "' after the " + std::to_string(g.height) +
               " rows of its bitmap (its BBX's height); ENDCHAR expected");
        return g;
      } else if (key == "ENDCHAR") {
        if (!haveBox) fail("glyph '" + g.name + "' has no BBX");
        if (g.rows.size() != static_cast<std::size_t>(g.height)) fail("glyph '" + g.name + "' has no BITMAP");
        return g;
      } else if (key == "STARTCHAR" || key == "ENDFONT") {
        fail("glyph '" + g.name + "' ends without ENDCHAR");
      }
    }
    fail("the file ends inside glyph '" + g.name + "'");
  }

  void bitmap(BdfGlyph& g) {
    const std::size_t digits = 2 * ((static_cast<std::size_t>(g.width) + 7) / 8);
    for (int row = 0; row < g.height; ++row) {
      if (!next()) fail("the file ends inside the bitmap of glyph '" + g.name + "'");
      std::string hex = trimmed();
      if (hex == "ENDCHAR")
        fail("the bitmap of glyph '" + g.name + "' has " + std::to_string(row) + " rows, its BBX says " +
             std::to_string(g.height));
      if (hex.size() < digits)
        fail("bitmap row of glyph '" + g.name + "' has " + std::to_string(hex.size()) + " hex digits, " +
             std::to_string(digits) + " expected");
      std::vector<bool> bits(static_cast<std::size_t>(g.width));
      for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        int nibble;
        if (c >= '0' && c <= '9')
          nibble = c - '0';
        else if (c >= 'A' && c <= 'F')
          nibble = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
          nibble = c - 'a' + 10;
        else
          fail("bitmap row of glyph '" + g.name + "' is not hexadecimal: '" + hex + "'");
        for (int b = 0; b < 4; ++b) {
          const std::size_t x = i * 4 + static_cast<std::size_t>(b);
          if (x < bits.size()) bits[x] = (nibble >> (3 - b)) & 1;
        }
      }
      g.rows.push_back(std::move(bits));
    }
  }

  bool next() {
    std::string line;
    while (true) {
      line.clear();
      char c;
      bool any = false;
      while (in_.get(c)) {
        any = true;
        if (c == '\n') break;
        if (line.size() >= kLongestLine) fail("a line is longer than " + std::to_string(kLongestLine) + " characters");
        line += c;
      }
      if (in_.bad()) throw Error("cannot read " + source_);
      if (!any) return false;
      ++lineNumber_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line_ = std::move(line);
      if (trimmed().empty() || keyword() == "COMMENT") {
        line = std::string();
        continue;
      }
      return true;
    }
  }

  std::string trimmed() const {
    const auto first = line_.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = line_.find_last_not_of(" \t");
    return line_.substr(first, last - first + 1);
  }
  std::string keyword() const {
    const std::string t = trimmed();
    return t.substr(0, t.find_first_of(" \t"));
  }
  std::string rest() const {
    const std::string t = trimmed();
    const auto gap = t.find_first_of(" \t");
    if (gap == std::string::npos) return {};
    const auto start = t.find_first_not_of(" \t", gap);
    return start == std::string::npos ? std::string() : t.substr(start);
  }
  // The integers after the keyword: at least `count`, at most `most` (default `count`).
  std::vector<int> integers(std::size_t count, std::size_t most = 0) {
    if (most < count) most = count;
    std::istringstream words(rest());
    std::vector<int> values;
    std::string word;
    while (words >> word) {
      int v = 0;
      const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
      if (ec != std::errc() || end != word.data() + word.size())
        fail(keyword() + " needs whole numbers, not '" + word + "'");
      values.push_back(v);
    }
    if (values.size() < count || values.size() > most) fail(keyword() + " needs " + std::to_string(count) + " numbers");
    return values;
  }
  // integers(count), each within what a bitmap font's metrics can be.
  std::vector<int> metrics(std::size_t count) {
    std::vector<int> values = integers(count);
    for (int v : values)
      if (v < kLeastMetric || v > kMostMetric)
        fail(keyword() + " needs numbers from " + std::to_string(kLeastMetric) + " to " + std::to_string(kMostMetric) +
             ", not " + std::to_string(v));
    return values;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw Error(source_ + ":" + std::to_string(lineNumber_) + ": " + what);
  }

  std::istream& in_;
  std::string source_;
  std::string line_;
  int lineNumber_ = 0;
};

}  // namespace

BdfFont parseBdf(std::istream& in, const std::string& source) { return Parser(in, source).parse(); }

}  // namespace fonttool
