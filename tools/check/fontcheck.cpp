// The font, FONTS\basic9.fnt: whether the game can load it, and what it makes of what it loads.
#include "tools/check/locate.h"
#include "tools/check/ofakind.h"
#include "tools/check/rules.h"
#include "tools/check/words.h"
#include "tools/common/filekind.h"

namespace fs = std::filesystem;

namespace checktool {

namespace {

constexpr const char* kFontName = "FONTS\\basic9.fnt";

std::string glyphAt(const std::string& where, const FontRecord& r) {
  return where + ": glyph " + std::to_string(r.code) + " " + codeName(r.code) + " at offset " +
         std::to_string(r.offset);
}

// Ranges of codes: "32-126, 160".
std::string codeRanges(const GameFont& font) {
  // Each pass either skips one code without a glyph or takes a whole run of codes and jumps past
  // it. Glyphs for 65, 66, 67 and 97 give "65-67, 97".
  std::string out;
  for (unsigned c = 0; c < 256;) {
    if (!font.has(static_cast<unsigned char>(c))) {
      ++c;
      continue;
    }
    // The bound is tested before the cast: 256 as an unsigned char is 0, so a run that reaches 255
    // would otherwise go on into the glyph of code 0.
    unsigned last = c;
    while (last + 1 < 256 && font.has(static_cast<unsigned char>(last + 1))) ++last;
    out += (out.empty() ? "" : ", ") + std::to_string(c) + (last > c ? "-" + std::to_string(last) : "");
    c = last + 1;
  }
  return out;
}

// A font the game loads nothing of: an empty file, or one whose load stops at a glyph of no
// bytes. Whether it is one.
bool loadsNothing(const GameFont& font, const std::string& where, std::vector<Finding>& out) {
  if (font.size == 0) {
    out.push_back({Severity::warning, where,
                   "is empty: the game takes a height of 255 (a failed read) and no glyph, so every line of the "
                   "story takes 255 steps (" +
                       seconds(255 * kFramesPerStep) + ") and shows nothing"});
    return true;
  }
  if (!font.emptyGlyph) return false;
  // A glyph has no bytes when its width or the font's height is 0. The height is tested first
  // because it empties every glyph, whatever width the record gives; only with a height above 0 is
  // the width to blame.
  out.push_back({Severity::warning, glyphAt(where, *font.emptyGlyph),
                 font.height == 0
                     ? std::string("the font's height is 0, so no glyph has a pixel: the game's loader stops "
                                   "at the first one with an error, and the crawl shows nothing and takes no time")
                     : std::string("has width 0: the game's loader stops here with an error, and the crawl "
                                   "shows nothing and takes no time")});
  return true;
}

// The last record, when the file ends inside it.
void cutRecord(const GameFont& font, const std::string& where, std::vector<Finding>& out) {
  if (!font.cut) return;
  // The size expected uses the width that was loaded, not one the file need hold: when the file
  // ends before the width byte, that is 255, and a font 9 pixels high is reported as 255x9.
  out.push_back({Severity::warning, glyphAt(where, *font.cut),
                 std::string("runs past the end of the file") +
                     (font.cutInWidth ? ", before its width (read as 255)" : "") + ": the game fills its " +
                     plural(font.cutMissing, "missing byte", "missing bytes") + " with 255 (" +
                     std::to_string(font.glyphs[font.cut->code].width) + "x" + std::to_string(font.height) +
                     " pixels expected)"});
}

void repeatedRecords(const GameFont& font, const std::string& where, std::vector<Finding>& out) {
  OfAKind repeats(Severity::warning, "glyph records of a code that came before");
  for (const FontRecord& r : font.repeated)
    repeats.add(out, {Severity::warning, glyphAt(where, r), "comes again: this record replaces the earlier one"});
  // `repeated` keeps only the first kKeptRepeats records while `repeats` counts them all. With 25
  // repeats, 10 are added one by one above and the other 15 enter here as a number. The
  // subtraction is unsigned, so `repeats` must never be the smaller.
  repeats.addUnshown(font.repeats - font.repeated.size());
  repeats.end(out, where);
}

// What the crawl makes of a loaded font's height and of a glyph for the line feed.
void crawlShape(const GameFont& font, const std::string& where, std::vector<Finding>& out) {
  // A height of exactly 100 still fits the band, rows 50 to 149.
  if (font.height > kBandRows)
    out.push_back({Severity::warning, where,
                   "is " + std::to_string(font.height) +
                       " pixels high, more than the crawl's band of 100 rows: no line is ever seen whole"});
  // A crawl line keeps its line feed, and a byte without a glyph takes no room, so the line feed
  // goes unseen only while the font has no glyph for it.
  if (font.has('\n'))
    out.push_back({Severity::warning, where + ": glyph 10 line feed (0A)",
                   "the crawl draws it at the end of every line that has a line end"});
}

Finding whatItHolds(const GameFont& font, const std::string& where) {
  std::size_t glyphs = 0;
  // Counts filled slots rather than records, so a code that came twice counts once.
  for (unsigned c = 0; c < 256; ++c) glyphs += font.has(static_cast<unsigned char>(c)) ? 1 : 0;
  return {Severity::note, where,
          "a font " + std::to_string(font.height) + " pixels high with " + plural(glyphs, "glyph", "glyphs") +
              (glyphs ? " (codes " + codeRanges(font) + ")" : std::string())};
}

}  // namespace

// `font` is set only once the file has been opened. Otherwise it stays as the caller passed it,
// and openData has already added the finding that says why.
std::vector<Finding> checkFont(const fs::path& root, const fs::path& shownRoot, GameFont& font) {
  std::vector<Finding> out;
  Located located = locate(root, shownRoot, kFontName);
  out.insert(out.end(), located.findings.begin(), located.findings.end());
  const File file =
      openData(root, located, kFontName, "rb", Severity::warning, "the crawl shows nothing and takes no time", out);
  if (!file) return out;
  font = readGameFont(file.get());
  const std::string& where = located.shown;
  // A file of another kind is reported and then still checked as a font, so that the report also
  // says what the loader makes of its bytes.
  if (const auto kind = tooling::fileKind(font.start))
    out.push_back({Severity::warning, where, "is " + tooling::notAGameFont(*kind)});
  if (loadsNothing(font, where, out)) return out;
  cutRecord(font, where, out);
  repeatedRecords(font, where, out);
  // A height of 0 gets this far only when the file has no glyph record: any record would have had
  // no bytes, and loadsNothing would have ended the check.
  if (font.height == 0) {
    out.push_back({Severity::warning, where, "has height 0 and no glyph: the crawl shows nothing and takes no time"});
    return out;
  }
  crawlShape(font, where, out);
  out.push_back(whatItHolds(font, where));
  return out;
}

}  // namespace checktool
