/*
 * Checks a game's data directory and reports what it finds as notes, warnings and errors, in the
 * terms a player or data author would use. checkDataDir() runs the font check, the story check and
 * the title check in that order, since the first fills in the GameFont with which the second
 * measures its lines. Each of them finds its file with locate(), opens it through open(), which
 * words a failure, and then judges what was read by what the game would do with it. The colour
 * checks at the end take bare pixels and a palette, so they can be used without a data directory.
 */
#include "tools/check/check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "dos/datadir.h"
#include "hardware/machine.h"

namespace fs = std::filesystem;

namespace checktool {

namespace {

// These are DOS paths: locate() splits them at the backslash and matches the parts without regard
// to case, and open() hands the same string to pc::openDosFile(), so both must be given the same
// constant.
constexpr const char* kFontName = "FONTS\\basic9.fnt";
constexpr const char* kStoryName = "misc\\stryline";
constexpr const char* kTitleName = "graphics\\title.pcx";

// unique_ptr does not call its deleter for a null pointer, so a failed open never reaches
// fclose().
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Takes the low eight bits only, the high half first: 0xE9 gives "E9" and 0x0A gives "0A", always
// two digits.
std::string hex2(unsigned byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[(byte >> 4) & 15], digits[byte & 15]};
}

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// "812 pixels (1.3% of the picture)".
std::string share(std::size_t count, std::size_t total) {
  // The total must not be 0. The callers return before this when they have counted no pixel, which
  // also covers an empty picture. With 812 of 64000 the value is 1.26875, written as 1.3.
  const double percent = 100.0 * static_cast<double>(count) / static_cast<double>(total);
  // A few pixels of many would round to "0.0%", which reads as none: 63 of 64000 are "under 0.1",
  // and 64 are the first to be given as 0.1.
  const std::string p = percent < 0.1 ? "under 0.1" : oneDecimal(percent);
  return std::to_string(count) + (count == 1 ? " pixel (" : " pixels (") + p + "% of the picture)";
}

// The longest crawl that is no problem: 2 hours.
constexpr auto kLongestCrawlFrames = static_cast<std::size_t>(2 * 3600 * pc::kRetraceHz);

std::string seconds(std::size_t frames) { return oneDecimal(static_cast<double>(frames) / pc::kRetraceHz) + " s"; }

std::string rgb(const Rgb& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// A character code as a user knows it: 'A', a tab, 0A.
std::string codeName(unsigned code) {
  if (code == '\t') return "tab (09)";
  if (code == '\n') return "line feed (0A)";
  if (code == ' ') return "space (20)";
  // Codes 33 to 126 can be quoted as they are, so 0x41 gives 'A' (41). What falls through to the
  // last line, the other control codes and everything from 127 up, is given in hex alone, as a
  // single high byte is not valid UTF-8 in the report.
  if (code > 32 && code < 127) return "'" + std::string(1, static_cast<char>(code)) + "' (" + hex2(code) + ")";
  return hex2(code);
}

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Findings of one kind: the first kShownLikeIt are reported a line each, the rest counted and
// reported in one line, "and N more like it", so that a file of a million faults gives a report
// that can be read (and takes no more memory than a small one).
class OfAKind {
 public:
  static constexpr std::size_t kShownLikeIt = 10;
  OfAKind(Severity severity, std::string kind) : severity_(severity), kind_(std::move(kind)) {}
  // Whether the next finding of the kind is shown.
  bool shows() const { return shown_ < kShownLikeIt; }
  // Findings past the limit are dropped and only counted, so end() has to be called after the last
  // add() or they vanish from the report. With 13 findings, ten go to `out` and end() adds "and 3
  // more like it".
  void add(std::vector<Finding>& out, Finding finding) {
    if (shows()) {
      out.push_back(std::move(finding));
      ++shown_;
    } else {
      ++more_;
    }
  }
  // Findings that were not made, only counted.
  void addUnshown(std::size_t n) { more_ += n; }
  void end(std::vector<Finding>& out, const std::string& where) const {
    if (more_ > 0)
      out.push_back({severity_, where, "and " + std::to_string(more_) + " more like it (" + kind_ + ")", more_});
  }

 private:
  Severity severity_;
  std::string kind_;
  // shown_ stops at kShownLikeIt. more_ holds both the findings that add() dropped and those that
  // were never built and came in through addUnshown().
  std::size_t shown_ = 0, more_ = 0;
};

// Where a data file is, or would be, and why the game cannot open it.
struct Located {
  std::string shown;              // its path as the user knows it
  std::optional<fs::path> path;   // the entry the game takes (not resolved)
  std::vector<Finding> findings;  // names that differ only in case
  std::string missingPart;        // the component no entry matches
  std::string unreadableFolder;   // the folder that may not be read, when that is why
};

// Walks down from the root one component of the DOS name at a time. At the first component without
// a match it returns early with `path` unset, which is how whyNot() knows that the search failed
// and not the open.
Located locate(const fs::path& root, const fs::path& shownRoot, std::string_view dosName) {
  Located located;
  std::vector<std::string> components;
  std::string current;
  for (const char c : dosName) {
    if (c == '\\') {
      components.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // No backslash follows the last component, so the loop has not stored it yet: "misc\stryline"
  // gives "misc" in the loop and "stryline" here.
  components.push_back(current);

  // `dir` is the path used on disk and `shown` the one printed in messages. They go down in step
  // but may start differently, as the caller chooses how the root is named to the user.
  fs::path dir = root;
  fs::path shown = shownRoot;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    const auto entry = pc::findDosEntry(dir, component);
    if (!entry) {
      located.missingPart = component;
      std::error_code ec;
      // A missing entry does not tell whether the name is absent or the folder could not be
      // listed. Opening the folder once more with an error code tells the two apart without
      // throwing.
      fs::directory_iterator probe(dir, ec);
      if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        located.unreadableFolder = shown.empty() ? "." : shown.string();
      // No entry on disk gives the spelling from here on, so the rest is taken as the DOS name has
      // it. If FONTS is missing under "data", the path shown is data/FONTS/basic9.fnt.
      for (std::size_t k = i; k < components.size(); ++k) shown /= components[k];
      located.shown = shown.string();
      return located;
    }
    // Other entries whose names differ only in case: the game takes one of them.
    std::vector<std::string> others;
    std::error_code ec;
    // An error while listing ends the loop quietly: this search only adds a warning, and the entry
    // to use has been found already.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name != entry->filename().string() && pc::sameDosName(name, component)) others.push_back(name);
    }
    // A directory is listed in no fixed order, so the names are sorted to give the same message on
    // each run.
    std::sort(others.begin(), others.end());
    // The spelling found on disk goes into the shown path, not that of the DOS name, so that the
    // user sees the name the file really has.
    shown /= entry->filename();
    if (!others.empty()) {
      std::string list;
      for (const auto& o : others) list += (list.empty() ? "'" : ", '") + o + "'";
      located.findings.push_back({Severity::warning, shown.string(),
                                  "also named, but for case, " + list + ": the game reads '" +
                                      entry->filename().string() +
                                      "' (an exact match first, else the first in name order); keep one of them"});
    }
    dir = *entry;
  }
  located.path = dir;
  located.shown = shown.string();
  return located;
}

// Why the game cannot open the file `located`, from the errno of the failed open.
std::string whyNot(const fs::path& root, const Located& located, int error) {
  // The system's own words for EACCES are used here whatever `error` is, because the unreadable
  // folder below is known from locate() and not from the failed open.
  const std::string denied = "cannot be read: " + std::error_code(EACCES, std::generic_category()).message();
  if (!located.path && !located.unreadableFolder.empty())
    return denied + " (the folder " + located.unreadableFolder + " may not be read)";
  if (!located.path) return "missing: nothing named '" + located.missingPart + "' (in any case)";
  std::error_code ec;
  // The root itself may be reached through a symbolic link. Both sides have to be resolved before
  // they are compared, or a file inside could seem to lie outside.
  const fs::path canonicalRoot = fs::canonical(root, ec);
  switch (error) {
    case EACCES: {
      // The first symbolic link on the way that leads out of the data directory.
      fs::path walked = root;
      // Goes down the found path a component at a time, so that the message can name the link that
      // leaves the directory, which may be a folder on the way and not the file itself.
      for (const auto& part : located.path->lexically_relative(root)) {
        walked /= part;
        if (!fs::is_symlink(fs::symlink_status(walked, ec))) continue;
        const fs::path target = fs::canonical(walked, ec);
        // The target lies inside when the comparison uses up the whole root. It goes by path
        // components and not characters, so /data2/x does not count as inside /data. The form with
        // four iterators also stops properly when the target is the shorter path.
        const auto [r, t] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), target.begin(), target.end());
        if (!ec && r != canonicalRoot.end())
          return "refused: '" + walked.filename().string() + "' is a symbolic link to " + target.string() +
                 ", outside the data directory, and the game reads only files inside it (copy the file in)";
      }
      // Inside the data directory: the file's own permissions refuse it.
      const fs::path target = fs::canonical(*located.path, ec);
      const auto [r, t] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), target.begin(), target.end());
      if (!ec && r == canonicalRoot.end()) return denied;
      return "refused: it leads outside the data directory, and the game reads only files inside it";
    }
    case EISDIR: return "refused: a folder, not a file";
    case EINVAL: return "refused: not a regular file (a FIFO, a device or a socket)";
    case ELOOP: return "refused: a loop of symbolic links";
    // locate() did find an entry here, so a file reported as not existing usually means a link
    // whose target is gone; that is looked at first, to name the target.
    case ENOENT:
      if (fs::is_symlink(fs::symlink_status(*located.path, ec)))
        return "missing: a symbolic link to " + fs::read_symlink(*located.path, ec).string() + ", which does not exist";
      return "missing";
    default: return "cannot be opened: " + std::error_code(error, std::generic_category()).message();
  }
}

// Opens a data file as the game does; on failure adds a finding that says why and what the
// game does then.
File open(const fs::path& root, const Located& located, const char* dosName, const char* mode, Severity severity,
          const std::string& consequence, std::vector<Finding>& out) {
  // A successful call need not reset errno, so an old value is cleared before the open whose
  // failure whyNot() explains.
  errno = 0;
  // Opens by the DOS name and not by located.path, so that success or failure is decided by
  // openDosFile() itself; `located` only supplies the words of the report.
  File file(pc::openDosFile(root, dosName, mode));
  if (!file) out.push_back({severity, located.shown, whyNot(root, located, errno) + "; " + consequence});
  return file;
}

// Ranges of codes: "32-126, 160".
std::string codeRanges(const GameFont& font) {
  std::string out;
  for (unsigned c = 0; c < 256;) {
    if (!font.has(static_cast<unsigned char>(c))) {
      ++c;
      continue;
    }
    // The loop below carries `last` to the end of the unbroken run that starts at c. It tests last
    // + 1 < 256 before the cast, which would otherwise turn 256 back into code 0. A run of one
    // code is written without a dash.
    unsigned last = c;
    while (last + 1 < 256 && font.has(static_cast<unsigned char>(last + 1))) ++last;
    out += (out.empty() ? "" : ", ") + std::to_string(c) + (last > c ? "-" + std::to_string(last) : "");
    c = last + 1;
  }
  return out;
}

// What another kind of file put in the font's place is.
std::optional<std::string> otherKind(const std::string& start) {
  // compare() from position 0 copes with a file shorter than the signature: the shorter text just
  // does not match.
  const auto startsWith = [&](std::string_view s) { return start.compare(0, s.size(), s) == 0; };
  if (startsWith("STARTFONT"))
    return "a BDF font, not one in the game's format: make one with 'quorvane-font compile FONT.bdf basic9.fnt'";
  if (startsWith("\x89PNG")) return "a PNG picture, not a font";
  // The literal is in two pieces because a hex escape takes all the hex digits after it: written
  // as one, the f and the c would become part of the escape.
  if (startsWith("\x01"
                 "fcp"))
    return "a PCF font, not one in the game's format: turn it into BDF with pcf2bdf, then use 'quorvane-font compile'";
  if (startsWith("\x1F\x8B")) return "a gzip-compressed file, not a font";
  if (startsWith("\x36\x04") || startsWith("\x72\xB5\x4A\x86"))
    return "a console (PSF) font, not one in the game's format";
  return std::nullopt;
}

// `font` is an output as well, and checkStory() needs it. When the file does not open, it stays as
// the caller made it. Faults that leave nothing to draw end the check early; others are reported
// and the check goes on, up to the summary note.
std::vector<Finding> checkFont(const fs::path& root, const fs::path& shownRoot, GameFont& font) {
  std::vector<Finding> out;
  Located located = locate(root, shownRoot, kFontName);
  out.insert(out.end(), located.findings.begin(), located.findings.end());
  const File file =
      open(root, located, kFontName, "rb", Severity::warning, "the crawl shows nothing and takes no time", out);
  if (!file) return out;
  font = readGameFont(file.get());
  const std::string& where = located.shown;
  const auto glyphAt = [&](const FontRecord& r) {
    return where + ": glyph " + std::to_string(r.code) + " " + codeName(r.code) + " at offset " +
           std::to_string(r.offset);
  };
  if (const auto kind = otherKind(font.start)) out.push_back({Severity::warning, where, "is " + *kind});
  if (font.size == 0) {
    out.push_back({Severity::warning, where,
                   "is empty: the game takes a height of 255 (a failed read) and no glyph, so every line of the "
                   "story takes 255 steps (" +
                       seconds(255 * kFramesPerStep) + ") and shows nothing"});
    return out;
  }
  // A glyph without pixels has one of two causes, height 0 for the whole font or width 0 for this
  // record, and the message depends on which. What follows in the file does not matter, as the
  // loader stops here.
  if (font.emptyGlyph) {
    out.push_back({Severity::warning, glyphAt(*font.emptyGlyph),
                   font.height == 0
                       ? std::string("the font's height is 0, so no glyph has a pixel: the game's loader stops "
                                     "at the first one with an error, and the crawl shows nothing and takes no time")
                       : std::string("has width 0: the game's loader stops here with an error, and the crawl "
                                     "shows nothing and takes no time")});
    return out;
  }
  // No return here: a font whose last glyph is cut still draws, so the remaining checks apply to
  // it too.
  if (font.cut) {
    out.push_back({Severity::warning, glyphAt(*font.cut),
                   std::string("runs past the end of the file") +
                       (font.cutInWidth ? ", before its width (read as 255)" : "") + ": the game fills its " +
                       plural(font.cutMissing, "missing byte", "missing bytes") + " with 255 (" +
                       std::to_string(font.glyphs[font.cut->code].width) + "x" + std::to_string(font.height) +
                       " pixels expected)"});
  }
  OfAKind repeats(Severity::warning, "glyph records of a code that came before");
  for (const FontRecord& r : font.repeated)
    repeats.add(out, {Severity::warning, glyphAt(r), "comes again: this record replaces the earlier one"});
  // font.repeated may hold fewer records than font.repeats counts. The difference is added before
  // end(), so that the closing line gives the full number.
  repeats.addUnshown(font.repeats - font.repeated.size());
  repeats.end(out, where);
  // A font of height 0 that has a glyph record was dealt with above as an empty glyph, so what is
  // left here is one without glyphs.
  if (font.height == 0) {
    out.push_back({Severity::warning, where, "has height 0 and no glyph: the crawl shows nothing and takes no time"});
    return out;
  }
  if (font.height > kBandRows)
    out.push_back({Severity::warning, where,
                   "is " + std::to_string(font.height) +
                       " pixels high, more than the crawl's band of 100 rows: no line is ever seen whole"});
  // The crawl's lines keep their line feed, so a glyph for code 10 is drawn like any other
  // character's.
  if (font.has('\n'))
    out.push_back({Severity::warning, where + ": glyph 10 line feed (0A)",
                   "the crawl draws it at the end of every line that has a line end"});
  std::size_t glyphs = 0;
  for (unsigned c = 0; c < 256; ++c) glyphs += font.has(static_cast<unsigned char>(c)) ? 1 : 0;
  out.push_back({Severity::note, where,
                 "a font " + std::to_string(font.height) + " pixels high with " + plural(glyphs, "glyph", "glyphs") +
                     (glyphs ? " (codes " + codeRanges(font) + ")" : std::string())});
  return out;
}

// The characters of one line of the story (without its line feed), given a piece at a time,
// that the font has no glyph for: the first kListedGlyphless each once with the column it first
// comes at (and how often it comes), the others counted.
class Glyphless {
 public:
  // Keeps a reference, so the font must outlive this object. One object serves one line of the
  // story: add() its pieces in order, then count(), then list().
  explicit Glyphless(const GameFont& font) : font_(font) {}

  void add(std::string_view piece) {
    pending_ += piece;
    scan(false);
  }
  // How many characters of the line have no glyph in all; ends the line.
  std::size_t count() {
    // At the end of the line nothing can complete a sequence that was held back, so its bytes are
    // now taken one by one. Calling list() before this could miss them.
    scan(true);
    return count_;
  }
  // "'é' (U+00E9, UTF-8 C3 A9) at column 6, tab (09) 2 times from column 8 and 3 others".
  std::string list() const {
    std::string out;
    for (std::size_t k = 0; k < listed_.size(); ++k) {
      const Missing& m = listed_[k];
      out += (k ? ", " : "") + m.what +
             (m.times == 1 ? " at column " : " " + std::to_string(m.times) + " times from column ") +
             std::to_string(m.column);
    }
    // others_ holds different characters, not occurrences, so "3 others" means three more kinds of
    // character.
    if (!others_.empty()) out += " and " + plural(others_.size(), "other", "others");
    return out;
  }

 private:
  static constexpr std::size_t kListedGlyphless = 8;
  struct Missing {
    // Four UTF-8 bytes carry at most 21 bits, so code points stay below 0x200000 and a single
    // byte's key cannot be mistaken for one.
    std::uint32_t key;  // the code point of a UTF-8 sequence, else 0x200000 + the byte
    std::string what;
    std::size_t column = 0, times = 0;
  };

  // Takes the characters of pending_; one whose UTF-8 sequence may go on in the next piece
  // waits for it, unless the line ends.
  void scan(bool end) {
    const std::string_view text = pending_;
    std::size_t i = 0;
    while (i < text.size()) {
      const auto byte = static_cast<unsigned char>(text[i]);
      // A UTF-8 sequence: its lead byte says how many continuation bytes follow.
      std::size_t length = byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 && byte < 0xE0 ? 2 : 1;
      // The sequence runs past the text held. If what is there is all continuation bytes and the
      // line goes on, it stays in pending_: a piece ending in C3 waits for the A9 that starts the
      // next one. Otherwise the lead byte is taken alone.
      if (length > 1 && i + length > text.size()) {
        bool cut = true;
        for (std::size_t k = i + 1; k < text.size(); ++k) cut = cut && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
        if (cut && !end) break;
        length = 1;
      }
      // A byte that is no continuation byte makes the lead byte a character of its own. Setting
      // length to 1 also ends the loop.
      for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 1;
      // Columns count characters and start at 1, so a two-byte 'é' moves the column by one.
      ++column_;
      bool none = true;
      for (std::size_t k = 0; k < length; ++k) none = none && !font_.has(static_cast<unsigned char>(text[i + k]));
      // The font goes by single bytes, so a sequence counts as missing only if none of its bytes
      // has a glyph; with one present, something is drawn. A NUL is left out because checkStory()
      // reports it by itself.
      if (none && byte != 0) note(text.substr(i, length));
      i += length;
    }
    // Removes what was taken. At most three bytes of an unfinished sequence stay for the next
    // piece. `text` looks into pending_, so it must not be used after this.
    pending_.erase(0, i);
  }

  void note(std::string_view sequence) {
    const auto byte = static_cast<unsigned char>(sequence[0]);
    std::uint32_t key = 0x200000 + byte;
    if (sequence.size() > 1) {
      // The mask keeps the payload bits of the lead byte: 1Fh for two bytes, 0Fh for three, 07h
      // for four. For C3 A9 this gives 3, and the loop makes (3 << 6) | 29h = E9h, shown as
      // U+00E9.
      key = byte & (0xFF >> (sequence.size() + 1));
      for (std::size_t k = 1; k < sequence.size(); ++k)
        key = (key << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    }
    // Counted before the returns below, so the total takes in repeats and characters that are not
    // listed.
    ++count_;
    auto it = std::find_if(listed_.begin(), listed_.end(), [&](const Missing& m) { return m.key == key; });
    if (it != listed_.end()) {
      ++it->times;
      return;
    }
    // The list is full. A set keeps the key, so that a character that comes again is not counted
    // as another one.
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
      what = "'" + std::string(sequence) + "' (" + u + ", UTF-8 " + bytes + ")";
    }
    listed_.push_back({key, what, column_, 1});
  }

  const GameFont& font_;
  std::string pending_;
  std::size_t column_ = 0, count_ = 0;
  std::vector<Missing> listed_;
  std::unordered_set<std::uint32_t> others_;
};

// Whether a crawl line draws any pixel but colour 0 (the cleared screen's).
bool visible(const GameFont& font, std::string_view text) {
  // Stops at a NUL, as the drawing does. A glyph whose pixels are all 0, as a blank's may be, does
  // not make the line visible.
  for (const char c : text) {
    if (c == '\0') break;
    for (const std::uint8_t p : font.glyphs[static_cast<unsigned char>(c)].pixels)
      if (p != 0) return true;
  }
  return false;
}

// What happens to a crawl line wider than the screen, drawn on row 150: the pixels past 320
// fall onto row 151 (and on), which the next pixel row of the line overwrites; only its last
// pixel row's stay, and the crawl then copies them into the band at every step.
std::string overflow(const GameFont& font, std::string_view text) {
  // Needs a font height of at least 1 and a line wider than the screen; checkStory() passes
  // nothing else. Without a character that crosses the edge, cutAt would stay 0 and the substr()
  // below would fail.
  unsigned x = 0;
  std::size_t cutAt = 0;
  bool lastRowShows = false, belowShows = false;
  const unsigned last = font.height - 1u;
  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    const GameGlyph& g = font.glyphs[static_cast<unsigned char>(text[i])];
    // Finds the first character that does not fit whole, counted from 1. With glyphs 8 pixels
    // wide, 40 fill the screen, and the 41st, which starts at x = 320, is the one named.
    if (x <= kScreenWidth && x + g.width > kScreenWidth && cutAt == 0) cutAt = i + 1;
    for (unsigned k = 0; k < g.width; ++k) {
      const unsigned px = x + k;
      // Pixels are stored row by row with the glyph's own width as the stride, so this is column k
      // of the bottom row.
      const std::uint8_t p = g.pixels[std::size_t{last} * g.width + k];
      if (px >= kScreenWidth && px < 2 * kScreenWidth && p != 0) lastRowShows = true;
      // Past 640 pixels a line lands two or more rows further down, which later rows do not cover,
      // so any pixel row counts. An x of 650 falls on row 150 + 650 / 320 = 152 at column 10;
      // positions beyond the end of the picture are ignored.
      for (unsigned row = 0; row <= last && !belowShows; ++row)
        if (px >= 2 * kScreenWidth && g.pixels[std::size_t{row} * g.width + k] != 0 &&
            (kCrawlRow + px / kScreenWidth) * kScreenWidth + px % kScreenWidth < kPicturePixels)
          belowShows = true;
    }
    x += g.width;
  }
  std::string rest(text.substr(cutAt - 1));
  // The line feed is dropped so that it does not break the message, and a long rest is cut to 12
  // characters.
  if (!rest.empty() && rest.back() == '\n') rest.pop_back();
  if (rest.size() > 12) rest = rest.substr(0, 12) + "...";
  std::string message = "is " + std::to_string(x) + " pixels wide in the font, and the screen 320: from column " +
                        std::to_string(cutAt) + " (\"" + rest + "\") on it is cut off";
  if (lastRowShows)
    message +=
        ", and what its last pixel row has past 320 pixels stays on the row under the band and shows there, "
        "and beyond the end of every later line, until the crawl ends";
  if (belowShows) message += "; what it has past 640 pixels is left on the screen below the band";
  return message;
}

// Goes through the file twice: first as raw bytes, for what DOS text reading drops or stops at,
// then through CrawlReader in the pieces that the crawl draws. `font` must have been through
// checkFont() before; with a crawl height of 0, glyphs and widths are not checked.
std::vector<Finding> checkStory(const fs::path& root, const fs::path& shownRoot, const GameFont& font) {
  std::vector<Finding> out;
  Located located = locate(root, shownRoot, kStoryName);
  out.insert(out.end(), located.findings.begin(), located.findings.end());
  const File text = open(root, located, kStoryName, "rt", Severity::error,
                         "the run stops with \"dointro() : Error opening misc\\stryline\" and status 1", out);
  if (!text) return out;
  const std::string& where = located.shown;
  const auto at = [&](unsigned line) { return where + ":" + std::to_string(line); };

  // The bytes as they are, for what DOS text reading does with them.
  {
    // A second handle in binary mode, because text reading hides the carriage returns and the
    // Ctrl-Z that this pass looks for. `text` stays at its start for the reader below.
    const File raw(pc::openDosFile(root, kStoryName, "rb"));
    unsigned line = 1;
    int previous = EOF, c;
    bool loneCr = false;
    while (raw && (c = std::fgetc(raw.get())) != EOF) {
      // A carriage return is judged when the byte after it is known. Only the first such place is
      // reported, so a file with bare returns throughout gives one warning.
      if (previous == '\r' && c != '\n' && !loneCr) {
        out.push_back({Severity::warning, at(line),
                       "holds a carriage return that no line feed follows: the game drops it, and the text on "
                       "either side is one line"});
        loneCr = true;
      }
      if (c == 0x1A) {
        long after = 0;
        while (std::fgetc(raw.get()) != EOF) ++after;
        // A Ctrl-Z as the very last byte loses no text, so it is passed over. Counting has read
        // the file to its end, hence the break.
        if (after > 0)
          out.push_back({Severity::warning, at(line),
                         "holds the byte 1Ah (Ctrl-Z), which ends a DOS text file: the " +
                             plural(static_cast<std::size_t>(after), "byte", "bytes") + " after it are not read"});
        break;
      }
      // Raised after the checks, so that a line feed still belongs to the line it ends.
      if (c == '\n') ++line;
      previous = c;
    }
  }

  // The crawl lines, read one at a time and taken a line of the story at a time.
  CrawlReader reader(text.get());
  // `next` is always one piece ahead: the inner loop has to see the line number of the piece to
  // come to know whether the story line goes on.
  std::optional<CrawlLine> next = reader.next();
  const unsigned height = font.crawlHeight();
  if (!next) {
    out.push_back({Severity::note, where, "is empty: the crawl shows nothing"});
    return out;
  }
  OfAKind tooLong(Severity::warning, "lines longer than the crawl reads at a time");
  OfAKind nuls(Severity::warning, "lines holding a NUL byte");
  OfAKind noGlyph(Severity::warning, "lines with characters the font has no glyph for");
  OfAKind tooWide(Severity::warning, "lines wider than the screen");
  std::size_t crawled = 0;                // crawl lines
  std::optional<std::size_t> lastShown;  // the last one that shows anything
  std::size_t lastShownLine = 0, lastLine = 0;
  while (next) {
    // Saved here because `next` has moved to the following line by the time the findings are made.
    const std::size_t storyLine = next->line;
    const std::string here = at(storyLine);
    // What is kept of one line of the story: its size, the lengths of its parts (the first few
    // and the last), the first NUL, and the parts too wide for the screen (the first few).
    std::size_t parts = 0, size = 0, textParts = 0, lastLength = 0;
    std::vector<std::size_t> lengths;
    std::optional<std::size_t> nul;
    bool gap = false;
    Glyphless glyphless(font);
    std::vector<std::pair<std::size_t, std::string>> wide;
    std::size_t moreWide = 0;
    do {
      std::string_view piece = next->text;
      const bool lineEnd = !piece.empty() && piece.back() == '\n';
      if (lineEnd) piece.remove_suffix(1);
      ++parts;
      // True when the line feed came alone in a piece after the text. A line of 79 characters
      // fills one read and leaves its line feed to the next, which the crawl draws as an empty
      // line; 78 characters and the line feed fit together.
      gap = lineEnd && piece.empty() && parts > 1;
      if (!piece.empty() || !lineEnd) {
        // Three lengths are enough, as the message below spells them out for up to three parts and
        // needs just the last one beyond that.
        if (lengths.size() < 3) lengths.push_back(piece.size());
        ++textParts;
        lastLength = piece.size();
      }
      // The position counts from 1 within the whole story line: `size` still holds the length of
      // the earlier pieces, so it must be raised after this.
      if (!nul && piece.find('\0') != std::string_view::npos) nul = size + piece.find('\0') + 1;
      size += piece.size();
      if (height > 0) {
        glyphless.add(piece);
        // Measured with the line feed included, since a font may have a glyph for it that takes
        // room.
        if (textWidth(font, next->text) > kScreenWidth) {
          // Copies are kept for no more parts than could ever be reported; the rest are counted,
          // so an endless line does not fill memory.
          if (wide.size() < OfAKind::kShownLikeIt)
            wide.emplace_back(parts, next->text);
          else
            ++moreWide;
        }
        if (visible(font, next->text)) {
          lastShown = crawled;
          lastShownLine = storyLine;
        }
      }
      // Raised after lastShown was set from it, which makes lastShown an index from 0.
      ++crawled;
      lastLine = storyLine;
      next = reader.next();
    } while (next && next->line == storyLine);

    if (parts > 1) {
      std::string message =
          "has " + std::to_string(size) + " characters, and the crawl reads at most 79 at a time: it shows ";
      // Words the split by its number of text parts. 200 characters give "3 lines, of 79, 79 and
      // 42"; 316 give "4 lines of 79"; 400 give "6 lines, 5 of 79 characters and the last of 5". A
      // lone line feed is not among the text parts.
      if (textParts == 1) {
        message += "them as one line";
      } else if (textParts <= 3) {
        message += "them as " + std::to_string(textParts) + " lines, of ";
        for (std::size_t k = 0; k < textParts; ++k)
          message += (k == 0 ? "" : k + 1 == textParts ? " and " : ", ") + std::to_string(lengths[k]);
        message += " characters";
      } else if (lastLength == kLineBytes) {
        message += "them as " + std::to_string(textParts) + " lines of 79 characters";
      } else {
        message += "them as " + std::to_string(textParts) + " lines, " + std::to_string(textParts - 1) +
                   " of 79 characters and the last of " + std::to_string(lastLength);
      }
      if (gap) message += ", then its line end as an empty line of its own, which leaves a gap";
      tooLong.add(out, {Severity::warning, here, message + " (keep lines to 78 characters)"});
    }
    if (nul)
      nuls.add(out, {Severity::warning, here + ":" + std::to_string(*nul),
                     "holds a NUL byte, which ends what the crawl draws of its line"});
    if (height > 0) {
      // count() finishes the line, so it has to run before the list() in the message; the
      // condition sees to that order.
      if (const std::size_t count = glyphless.count(); count > 0)
        noGlyph.add(out, {Severity::warning, here,
                          "the font has no glyph for " + glyphless.list() + ": " + (count == 1 ? "it takes" : "they take") +
                              " no room and " + (count == 1 ? "is" : "are") + " not shown"});
      for (const auto& [part, piece] : wide) {
        // The limit holds for the whole file, not for one line. Once it is reached, overflow() is
        // not run at all, as its text would be thrown away.
        if (!tooWide.shows()) {
          tooWide.addUnshown(1);
          continue;
        }
        tooWide.add(out, {Severity::warning, here,
                          (parts > 1 ? "its part " + std::to_string(part) + " " : std::string()) + overflow(font, piece)});
      }
      tooWide.addUnshown(moreWide);
    }
  }
  for (const OfAKind* kind : {&tooLong, &nuls, &noGlyph, &tooWide}) kind->end(out, where);

  // Also keeps the division by `height` below from meeting a 0.
  if (height == 0) {
    out.push_back({Severity::note, where, "the crawl has no font: it shows nothing and takes no time"});
    return out;
  }
  // The last line that shows anything rises one row a step through the lines after it; the
  // crawl ends there and the screen is cleared.
  if (lastShown) {
    // The rows that the last visible line climbs while the lines after it come in. With 30 crawl
    // lines, the last visible one at index 27, and a height of 16, that is (30 - 1 - 27) * 16 =
    // 32.
    const std::size_t risen = (crawled - 1 - *lastShown) * height;
    // Its middle reaches row 100, the band's, after this many steps.
    const std::size_t needed = height >= kBandRows ? 0 : kBandRows / 2 - (height + 1) / 2;
    if (risen < needed) {
      // Rounded up to whole lines: with 32 rows risen of 42 needed, (42 - 32 + 15) / 16 = 1 more
      // line.
      const std::size_t more = (needed - risen + height - 1) / height;
      out.push_back(
          {Severity::warning, at(lastShownLine),
           "the story's last text is on screen whole for only " + seconds(risen * kFramesPerStep) +
               " before the crawl ends and the screen is cleared: it does not rise to the middle of the band; end "
               "the story with " +
               plural(more, "more empty line", "more empty lines") + " to let it be read"});
    }
  }
  // Each crawl line takes one step per pixel row, visible or not, so empty lines cost as much time
  // as full ones.
  const std::size_t frames = crawled * height * kFramesPerStep;
  std::string length = plural(lastLine, "line", "lines") + ", crawled as " + plural(crawled, "line", "lines") +
                       " of " + std::to_string(height) + " pixel rows: " + std::to_string(frames) + " frames, " +
                       seconds(frames);
  if (frames > kLongestCrawlFrames)
    out.push_back({Severity::warning, where,
                   length + " (" + oneDecimal(static_cast<double>(frames) / pc::kRetraceHz / 3600) +
                       " hours): more than the 2 hours that a crawl can be sat through; shorten the story"});
  else
    out.push_back({Severity::note, where, length});
  return out;
}

// The kind of picture, of those quorvane-pcx topcx reads, a file starting with `h` is.
std::optional<std::string_view> pictureKind(const std::vector<std::uint8_t>& h) {
  // Checks the length first, so a file shorter than a signature is no match. The bytes are
  // compared as unsigned, because a plain char may be negative and \xFF would then not equal 255.
  const auto startsWith = [&](std::size_t at, std::string_view s) {
    return h.size() >= at + s.size() &&
           std::equal(s.begin(), s.end(), h.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (startsWith(0, "\x89PNG\r\n\x1A\n")) return "PNG";
  if (startsWith(0, "\xFF\xD8\xFF")) return "JPEG";
  if (startsWith(0, "GIF87a") || startsWith(0, "GIF89a")) return "GIF";
  // RIFF is a container for other kinds of file too, so the name at offset 8 has to match as well.
  if (startsWith(0, "RIFF") && startsWith(8, "WEBP")) return "WebP";
  // The lengths are given because these signatures hold a NUL, at which a view made from the bare
  // literal would end.
  if (startsWith(0, std::string_view("II*\0", 4)) || startsWith(0, std::string_view("MM\0*", 4))) return "TIFF";
  if (startsWith(0, "BM")) return "BMP";
  return std::nullopt;
}

std::vector<Finding> checkTitle(const fs::path& root, const fs::path& shownRoot) {
  std::vector<Finding> out;
  Located located = locate(root, shownRoot, kTitleName);
  out.insert(out.end(), located.findings.begin(), located.findings.end());
  const File file = open(root, located, kTitleName, "rb", Severity::error,
                         "the run stops after the crawl with \"loadpcxpix();\" \"Error: Could not open "
                         "graphics\\title.pcx for read\" and status 1",
                         out);
  if (!file) return out;
  const GamePicture picture = readGamePicture(file.get());
  const std::string& where = located.shown;
  const auto& h = picture.header;
  // PCX stores its 16-bit numbers low byte first. The caller must know that h reaches past at + 1;
  // the uses below come after the test for 128 bytes.
  const auto get16 = [&](std::size_t at) { return unsigned{h[at]} | unsigned{h[at + 1]} << 8; };
  const std::string scrambled =
      "the game reads every picture as a 320x200 PCX of 8 bits in one plane, 320 bytes a line, and shows this one "
      "scrambled";
  if (picture.size == 0) {
    out.push_back({Severity::warning, where, "is empty: the game shows a picture of colour 255 in a white palette"});
    return out;
  }
  if (const auto kind = pictureKind(h))
    out.push_back({Severity::warning, where,
                   "is a " + std::string(*kind) +
                       " picture, not a PCX (make one with 'quorvane-pcx topcx --title --fit crop PICTURE "
                       "title.pcx'): " +
                       scrambled});
  else if (h.size() < 128 || h[0] != 10)
    out.push_back({Severity::warning, where, "is not a PCX picture: " + scrambled});
  else {
    // The header gives the first and last column and row, both included, hence the + 1: 0 to 319
    // is 320 wide.
    const unsigned width = get16(8) - get16(4) + 1, height = get16(10) - get16(6) + 1;
    const unsigned bits = h[3], planes = h[65], line = get16(66);
    if (h[2] != 1)
      out.push_back(
          {Severity::warning, where, "is not run-length coded (encoding " + std::to_string(h[2]) + "): " + scrambled});
    if (width != kScreenWidth || height != 200 || bits != 8 || planes != 1 || line != kScreenWidth)
      out.push_back({Severity::warning, where,
                     "is " + std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(bits) +
                         " bits in " + plural(planes, "plane", "planes") + ", " + std::to_string(line) +
                         " bytes a line: " + scrambled});
  }
  if (!picture.hasPalette)
    out.push_back({Severity::warning, where, "is shorter than a palette (768 bytes): every colour shows white"});
  else if (picture.size < 769 || [&] {
             // Steps back over 768 palette bytes and the marker before them. The size test comes
             // first, so the seek cannot go before the start; it moves the file position, which is
             // harmless now that the picture has been read.
             std::fseek(file.get(), -769, SEEK_END);
             return std::fgetc(file.get()) != 0x0C;
           }())
    out.push_back({Severity::warning, where,
                   "has no 256-colour palette (a byte 0Ch and 768 bytes at its end): the game takes its last 768 bytes "
                   "as the palette all the same"});
  const auto pixelAt = [](std::size_t i) {
    // Rows count from 0 at 320 pixels each: pixel 32000 is in row 100.
    return "pixel " + std::to_string(i) + " (row " + std::to_string(i / kScreenWidth) + ")";
  };
  // An index below kPicturePixels means that decoding ran into the palette before the picture was
  // full. Without a palette the message would make no sense, hence the second condition.
  if (picture.pixelsFromPalette < kPicturePixels && picture.hasPalette)
    out.push_back({Severity::warning, where,
                   "its pixels end too soon: from " + pixelAt(picture.pixelsFromPalette) +
                       " on the game decodes the palette's bytes as pixels"});
  if (picture.pixelsFromFailedReads < kPicturePixels)
    out.push_back({Severity::warning, where,
                   "is cut short: from " + pixelAt(picture.pixelsFromFailedReads) + " on the game shows colour 255"});
  // In PCX a byte with its two top bits set holds a run length in the other six, so C0h is a run
  // of length 0.
  if (picture.c0Pixels > 0)
    out.push_back({Severity::warning, where,
                   "holds " + plural(picture.c0Pixels, "byte", "bytes") +
                       " C0h where a run or a pixel starts (the first at offset " + std::to_string(picture.firstC0) +
                       "): other programs read an empty run there, the game a pixel of colour 192, so it shows the "
                       "picture otherwise"});
  // The colour findings come with an empty `where`, as they know no file. The loop takes copies so
  // that it can fill that in and move them on.
  for (Finding f : titleColourFindings(picture.pixels, picture.palette)) {
    f.where = where;
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

// Warnings count as problems as much as errors do; an empty list, or one of notes alone, has none.
bool hasProblems(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.severity != Severity::note; });
}

// Gives "WHERE: warning: MESSAGE", or starts at the severity when the finding has no place.
std::string format(const Finding& finding) {
  const char* word = finding.severity == Severity::error     ? "error"
                     : finding.severity == Severity::warning ? "warning"
                                                             : "note";
  return (finding.where.empty() ? std::string() : finding.where + ": ") + word + ": " + finding.message;
}

std::optional<Finding> heldColourFinding(std::span<const std::uint8_t> pixels) {
  std::size_t held = 0;
  // Both ends of the range belong to it.
  for (const std::uint8_t p : pixels) held += p >= kFirstHeld && p <= kLastHeld ? 1 : 0;
  if (held == 0) return std::nullopt;
  return Finding{Severity::note, "",
                 share(held, pixels.size()) +
                     " in palette entries 157-175, which the title screen holds black until "
                     "the rest has shown and raises last"};
}

std::optional<Finding> whiteColourFinding(std::span<const std::uint8_t> pixels, const std::array<Rgb, 256>& palette) {
  const auto white = static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), kWhite));
  if (white == 0) return std::nullopt;
  const Rgb& c = palette[kWhite];
  // Dropping two bits means that the comparison is of shades the DAC can show: 252 to 255 all
  // become 63 and count as full, 0 to 3 become 0 and count as black.
  const auto shown = [](std::uint8_t v) { return v >> 2; };  // the game's 6-bit DAC
  if (shown(c[0]) == 0 && shown(c[1]) == 0 && shown(c[2]) == 0)
    return Finding{Severity::note, "",
                   share(white, pixels.size()) +
                       " in palette entry 255, black in the file, which the title screen "
                       "raises from black to white once the whole picture shows"};
  if (shown(c[0]) == 63 && shown(c[1]) == 63 && shown(c[2]) == 63)
    return Finding{Severity::note, "",
                   share(white, pixels.size()) +
                       " in palette entry 255, white in the file: the title screen shows them "
                       "white for one frame, then black, then raises them to white"};
  // What is left is a colour that is neither black nor white on the DAC. This is a warning, not a
  // note, because the picture ends up looking different from its file.
  return Finding{Severity::warning, "",
                 share(white, pixels.size()) + " in palette entry 255, which is " + rgb(c) +
                     " in the file: the title screen shows them black, then raises them to white, so they end white, "
                     "not in their colour"};
}

std::vector<Finding> titleColourFindings(std::span<const std::uint8_t> pixels, const std::array<Rgb, 256>& palette) {
  std::vector<Finding> out;
  if (pixels.empty()) return out;
  if (auto f = heldColourFinding(pixels)) out.push_back(*f);
  if (auto f = whiteColourFinding(pixels, palette)) out.push_back(*f);
  return out;
}

std::vector<Finding> checkDataDir(const fs::path& root, const fs::path& shownRoot) {
  std::vector<Finding> out;
  GameFont font;
  // The elements of a braced list are evaluated from left to right, so checkFont() has filled
  // `font` before checkStory() reads it. As arguments of an ordinary call they would have no such
  // order.
  for (auto part : {checkFont(root, shownRoot, font), checkStory(root, shownRoot, font), checkTitle(root, shownRoot)})
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace checktool
