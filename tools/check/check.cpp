#include "tools/check/check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "dos/datadir.h"
#include "hardware/machine.h"

namespace fs = std::filesystem;

namespace checktool {

namespace {

constexpr const char* kFontName = "FONTS\\basic9.fnt";
constexpr const char* kStoryName = "misc\\stryline";
constexpr const char* kTitleName = "graphics\\title.pcx";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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
  const double percent = 100.0 * static_cast<double>(count) / static_cast<double>(total);
  const std::string p = percent < 0.1 ? "under 0.1" : oneDecimal(percent);
  return std::to_string(count) + (count == 1 ? " pixel (" : " pixels (") + p + "% of the picture)";
}

std::string seconds(std::size_t frames) { return oneDecimal(static_cast<double>(frames) / pc::kRetraceHz) + " s"; }

std::string rgb(const Rgb& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// A character code as a user knows it: 'A', a tab, 0A.
std::string codeName(unsigned code) {
  if (code == '\t') return "tab (09)";
  if (code == '\n') return "line feed (0A)";
  if (code == ' ') return "space (20)";
  if (code > 32 && code < 127) return "'" + std::string(1, static_cast<char>(code)) + "' (" + hex2(code) + ")";
  return hex2(code);
}

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Where a data file is, or would be, and why the game cannot open it.
struct Located {
  std::string shown;              // its path as the user knows it
  std::optional<fs::path> path;   // the entry the game takes (not resolved)
  std::vector<Finding> findings;  // names that differ only in case
  std::string missingPart;        // the component no entry matches
};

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
  components.push_back(current);

  fs::path dir = root;
  fs::path shown = shownRoot;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    const auto entry = pc::findDosEntry(dir, component);
    if (!entry) {
      located.missingPart = component;
      for (std::size_t k = i; k < components.size(); ++k) shown /= components[k];
      located.shown = shown.string();
      return located;
    }
    // Other entries whose names differ only in case: the game takes one of them.
    std::vector<std::string> others;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name != entry->filename().string() && pc::sameDosName(name, component)) others.push_back(name);
    }
    std::sort(others.begin(), others.end());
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
  if (!located.path) return "missing: nothing named '" + located.missingPart + "' (in any case)";
  std::error_code ec;
  const fs::path canonicalRoot = fs::canonical(root, ec);
  switch (error) {
    case EACCES: {
      // The first symbolic link on the way that leads out of the data directory.
      fs::path walked = root;
      for (const auto& part : located.path->lexically_relative(root)) {
        walked /= part;
        if (!fs::is_symlink(fs::symlink_status(walked, ec))) continue;
        const fs::path target = fs::canonical(walked, ec);
        const auto [r, t] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), target.begin(), target.end());
        if (!ec && r != canonicalRoot.end())
          return "refused: '" + walked.filename().string() + "' is a symbolic link to " + target.string() +
                 ", outside the data directory, and the game reads only files inside it (copy the file in)";
      }
      return "refused: it leads outside the data directory, and the game reads only files inside it";
    }
    case EISDIR: return "refused: a folder, not a file";
    case EINVAL: return "refused: not a regular file (a FIFO, a device or a socket)";
    case ELOOP: return "refused: a loop of symbolic links";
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
  errno = 0;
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
    unsigned last = c;
    while (last + 1 < 256 && font.has(static_cast<unsigned char>(last + 1))) ++last;
    out += (out.empty() ? "" : ", ") + std::to_string(c) + (last > c ? "-" + std::to_string(last) : "");
    c = last + 1;
  }
  return out;
}

// What another kind of file put in the font's place is.
std::optional<std::string> otherKind(const std::string& start) {
  const auto startsWith = [&](std::string_view s) { return start.compare(0, s.size(), s) == 0; };
  if (startsWith("STARTFONT"))
    return "a BDF font, not one in the game's format: make one with 'quorvane-font compile FONT.bdf basic9.fnt'";
  if (startsWith("\x89PNG")) return "a PNG picture, not a font";
  if (startsWith("\x01"
                 "fcp"))
    return "a PCF font, not one in the game's format: turn it into BDF with pcf2bdf, then use 'quorvane-font compile'";
  if (startsWith("\x1F\x8B")) return "a gzip-compressed file, not a font";
  if (startsWith("\x36\x04") || startsWith("\x72\xB5\x4A\x86"))
    return "a console (PSF) font, not one in the game's format";
  return std::nullopt;
}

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
  if (font.emptyGlyph) {
    out.push_back({Severity::warning, glyphAt(*font.emptyGlyph),
                   font.height == 0
                       ? std::string("the font's height is 0, so no glyph has a pixel: the game's loader stops "
                                     "at the first one with an error, and the crawl shows nothing and takes no time")
                       : std::string("has width 0: the game's loader stops here with an error, and the crawl "
                                     "shows nothing and takes no time")});
    return out;
  }
  if (font.cut) {
    out.push_back({Severity::warning, glyphAt(*font.cut),
                   std::string("runs past the end of the file") +
                       (font.cutInWidth ? ", before its width (read as 255)" : "") + ": the game fills its " +
                       plural(font.cutMissing, "missing byte", "missing bytes") + " with 255 (" +
                       std::to_string(font.glyphs[font.cut->code].width) + "x" + std::to_string(font.height) +
                       " pixels expected)"});
  }
  for (const FontRecord& r : font.repeated)
    out.push_back({Severity::warning, glyphAt(r), "comes again: this record replaces the earlier one"});
  if (font.height == 0) {
    out.push_back({Severity::warning, where, "has height 0 and no glyph: the crawl shows nothing and takes no time"});
    return out;
  }
  if (font.height > kBandRows)
    out.push_back({Severity::warning, where,
                   "is " + std::to_string(font.height) +
                       " pixels high, more than the crawl's band of 100 rows: no line is ever seen whole"});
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

// The characters of `text` (one line of the story, without its line feed) that the font has no
// glyph for, each once with the column it first comes at (and how often it comes); `count` is
// how many there are in all.
std::string glyphless(const GameFont& font, std::string_view text, std::size_t* count) {
  struct Missing {
    std::string what;
    std::size_t column = 0, times = 0;
  };
  std::vector<Missing> missing;
  *count = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size();) {
    ++column;
    const auto byte = static_cast<unsigned char>(text[i]);
    // A UTF-8 sequence: its lead byte says how many continuation bytes follow.
    std::size_t length = byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 && byte < 0xE0 ? 2 : 1;
    if (length > 1) {
      if (i + length > text.size()) length = 1;
      for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 1;
    }
    bool none = true;
    for (std::size_t k = 0; k < length; ++k) none = none && !font.has(static_cast<unsigned char>(text[i + k]));
    if (none && byte != 0) {
      std::string what;
      if (length > 1) {
        unsigned long point = byte & (0xFF >> (length + 1));
        std::string bytes;
        for (std::size_t k = 0; k < length; ++k) {
          if (k > 0) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
          bytes += (k ? " " : "") + hex2(static_cast<unsigned char>(text[i + k]));
        }
        char u[16];
        std::snprintf(u, sizeof u, "U+%04lX", point);
        what = "'" + std::string(text.substr(i, length)) + "' (" + u + ", UTF-8 " + bytes + ")";
      } else {
        what = codeName(byte);
      }
      auto it = std::find_if(missing.begin(), missing.end(), [&](const Missing& m) { return m.what == what; });
      if (it == missing.end())
        missing.push_back({what, column, 1});
      else
        ++it->times;
      ++*count;
    }
    i += length;
  }
  std::string list;
  for (std::size_t k = 0; k < missing.size() && k < 8; ++k) {
    const Missing& m = missing[k];
    list += (k ? ", " : "") + m.what +
            (m.times == 1 ? " at column " : " " + std::to_string(m.times) + " times from column ") +
            std::to_string(m.column);
  }
  if (missing.size() > 8) list += " and " + plural(missing.size() - 8, "other", "others");
  return list;
}

// Whether a crawl line draws any pixel but colour 0 (the cleared screen's).
bool visible(const GameFont& font, std::string_view text) {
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
  unsigned x = 0;
  std::size_t cutAt = 0;
  bool lastRowShows = false, belowShows = false;
  const unsigned last = font.height - 1u;
  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    const GameGlyph& g = font.glyphs[static_cast<unsigned char>(text[i])];
    if (x <= kScreenWidth && x + g.width > kScreenWidth && cutAt == 0) cutAt = i + 1;
    for (unsigned k = 0; k < g.width; ++k) {
      const unsigned px = x + k;
      const std::uint8_t p = g.pixels[std::size_t{last} * g.width + k];
      if (px >= kScreenWidth && px < 2 * kScreenWidth && p != 0) lastRowShows = true;
      for (unsigned row = 0; row <= last && !belowShows; ++row)
        if (px >= 2 * kScreenWidth && g.pixels[std::size_t{row} * g.width + k] != 0 &&
            (kCrawlRow + px / kScreenWidth) * kScreenWidth + px % kScreenWidth < kPicturePixels)
          belowShows = true;
    }
    x += g.width;
  }
  std::string rest(text.substr(cutAt - 1));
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
    const File raw(pc::openDosFile(root, kStoryName, "rb"));
    unsigned line = 1;
    int previous = EOF, c;
    bool loneCr = false;
    while (raw && (c = std::fgetc(raw.get())) != EOF) {
      if (previous == '\r' && c != '\n' && !loneCr) {
        out.push_back({Severity::warning, at(line),
                       "holds a carriage return that no line feed follows: the game drops it, and the text on "
                       "either side is one line"});
        loneCr = true;
      }
      if (c == 0x1A) {
        long after = 0;
        while (std::fgetc(raw.get()) != EOF) ++after;
        if (after > 0)
          out.push_back({Severity::warning, at(line),
                         "holds the byte 1Ah (Ctrl-Z), which ends a DOS text file: the " +
                             plural(static_cast<std::size_t>(after), "byte", "bytes") + " after it are not read"});
        break;
      }
      if (c == '\n') ++line;
      previous = c;
    }
  }

  const std::vector<CrawlLine> lines = readCrawlLines(text.get());
  const unsigned height = font.crawlHeight();
  if (lines.empty()) {
    out.push_back({Severity::note, where, "is empty: the crawl shows nothing"});
    return out;
  }
  for (std::size_t i = 0; i < lines.size();) {
    // The crawl lines of one line of the story.
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j].line == lines[i].line) ++j;
    std::string whole;
    for (std::size_t k = i; k < j; ++k) whole += lines[k].text;
    if (!whole.empty() && whole.back() == '\n') whole.pop_back();
    const std::string here = at(lines[i].line);
    if (j - i > 1) {
      std::vector<std::size_t> lengths;
      for (std::size_t k = i; k < j; ++k)
        if (lines[k].text != "\n") lengths.push_back(lines[k].text.size() - (lines[k].text.back() == '\n' ? 1 : 0));
      const bool gap = lines[j - 1].text == "\n";
      std::string message =
          "has " + std::to_string(whole.size()) + " characters, and the crawl reads at most 79 at a time: it shows ";
      if (lengths.size() == 1) {
        message += "them as one line";
      } else {
        message += "them as " + std::to_string(lengths.size()) + " lines, of ";
        for (std::size_t k = 0; k < lengths.size(); ++k)
          message += (k == 0 ? "" : k + 1 == lengths.size() ? " and " : ", ") + std::to_string(lengths[k]);
        message += " characters";
      }
      if (gap) message += ", then its line end as an empty line of its own, which leaves a gap";
      out.push_back({Severity::warning, here, message + " (keep lines to 78 characters)"});
    }
    if (whole.find('\0') != std::string::npos)
      out.push_back({Severity::warning, here + ":" + std::to_string(whole.find('\0') + 1),
                     "holds a NUL byte, which ends what the crawl draws of its line"});
    if (height > 0) {
      std::size_t count = 0;
      const std::string list = glyphless(font, whole, &count);
      if (count > 0)
        out.push_back({Severity::warning, here,
                       "the font has no glyph for " + list + ": " + (count == 1 ? "it takes" : "they take") +
                           " no room and " + (count == 1 ? "is" : "are") + " not shown"});
      for (std::size_t k = i; k < j; ++k)
        if (textWidth(font, lines[k].text) > kScreenWidth)
          out.push_back({Severity::warning, here,
                         (j - i > 1 ? "its part " + std::to_string(k - i + 1) + " " : std::string()) +
                             overflow(font, lines[k].text)});
    }
    i = j;
  }

  if (height == 0) {
    out.push_back({Severity::note, where, "the crawl has no font: it shows nothing and takes no time"});
    return out;
  }
  // The last line that shows anything rises one row a step through the lines after it; the
  // crawl ends there and the screen is cleared.
  std::size_t last = lines.size();
  for (std::size_t k = lines.size(); k-- > 0;)
    if (visible(font, lines[k].text)) {
      last = k;
      break;
    }
  if (last < lines.size()) {
    const std::size_t risen = (lines.size() - 1 - last) * height;
    // Its middle reaches row 100, the band's, after this many steps.
    const std::size_t needed = height >= kBandRows ? 0 : kBandRows / 2 - (height + 1) / 2;
    if (risen < needed) {
      const std::size_t more = (needed - risen + height - 1) / height;
      out.push_back(
          {Severity::warning, at(lines[last].line),
           "the story's last text is on screen whole for only " + seconds(risen * kFramesPerStep) +
               " before the crawl ends and the screen is cleared: it does not rise to the middle of the band; end "
               "the story with " +
               plural(more, "more empty line", "more empty lines") + " to let it be read"});
    }
  }
  const std::size_t frames = lines.size() * height * kFramesPerStep;
  out.push_back({Severity::note, where,
                 plural(lines.back().line, "line", "lines") + ", crawled as " + plural(lines.size(), "line", "lines") +
                     " of " + std::to_string(height) + " pixel rows: " + std::to_string(frames) + " frames, " +
                     seconds(frames)});
  return out;
}

// The kind of picture, of those quorvane-pcx topcx reads, a file starting with `h` is.
std::optional<std::string_view> pictureKind(const std::vector<std::uint8_t>& h) {
  const auto startsWith = [&](std::size_t at, std::string_view s) {
    return h.size() >= at + s.size() &&
           std::equal(s.begin(), s.end(), h.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (startsWith(0, "\x89PNG\r\n\x1A\n")) return "PNG";
  if (startsWith(0, "\xFF\xD8\xFF")) return "JPEG";
  if (startsWith(0, "GIF87a") || startsWith(0, "GIF89a")) return "GIF";
  if (startsWith(0, "RIFF") && startsWith(8, "WEBP")) return "WebP";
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
             std::fseek(file.get(), -769, SEEK_END);
             return std::fgetc(file.get()) != 0x0C;
           }())
    out.push_back({Severity::warning, where,
                   "has no 256-colour palette (a byte 0Ch and 768 bytes at its end): the game takes its last 768 bytes "
                   "as the palette all the same"});
  const auto pixelAt = [](std::size_t i) {
    return "pixel " + std::to_string(i) + " (row " + std::to_string(i / kScreenWidth) + ")";
  };
  if (picture.pixelsFromPalette < kPicturePixels && picture.hasPalette)
    out.push_back({Severity::warning, where,
                   "its pixels end too soon: from " + pixelAt(picture.pixelsFromPalette) +
                       " on the game decodes the palette's bytes as pixels"});
  if (picture.pixelsFromFailedReads < kPicturePixels)
    out.push_back({Severity::warning, where,
                   "is cut short: from " + pixelAt(picture.pixelsFromFailedReads) + " on the game shows colour 255"});
  if (picture.c0Pixels > 0)
    out.push_back({Severity::warning, where,
                   "holds " + plural(picture.c0Pixels, "byte", "bytes") +
                       " C0h where a run or a pixel starts (the first at offset " + std::to_string(picture.firstC0) +
                       "): other programs read an empty run there, the game a pixel of colour 192, so it shows the "
                       "picture otherwise"});
  for (Finding f : titleColourFindings(picture.pixels, picture.palette)) {
    f.where = where;
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

bool hasProblems(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.severity != Severity::note; });
}

std::string format(const Finding& finding) {
  const char* word = finding.severity == Severity::error     ? "error"
                     : finding.severity == Severity::warning ? "warning"
                                                             : "note";
  return (finding.where.empty() ? std::string() : finding.where + ": ") + word + ": " + finding.message;
}

std::optional<Finding> heldColourFinding(std::span<const std::uint8_t> pixels) {
  std::size_t held = 0;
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
  for (auto part : {checkFont(root, shownRoot, font), checkStory(root, shownRoot, font), checkTitle(root, shownRoot)})
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace checktool
