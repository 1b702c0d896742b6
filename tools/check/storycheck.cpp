// The story, misc\stryline: its bytes as DOS text reading takes them, each line as the crawl
// reads it (79 characters at a time) and draws it in the font, how it ends and how long it takes.
#include <optional>
#include <utility>

#include "dos/datadir.h"
#include "hardware/machine.h"
#include "tools/check/locate.h"
#include "tools/check/ofakind.h"
#include "tools/check/rules.h"
#include "tools/check/storyline.h"
#include "tools/check/words.h"

namespace fs = std::filesystem;

namespace checktool {

namespace {

constexpr const char* kStoryName = "misc\\stryline";

// The longest crawl that is no problem: 2 hours.
constexpr auto kLongestCrawlFrames = static_cast<std::size_t>(2 * 3600 * pc::kRetraceHz);

// "misc/stryline:3".
std::string lineName(const std::string& where, std::size_t line) { return where + ":" + std::to_string(line); }

// The story's bytes as they are, for what DOS text reading does with them: a carriage return
// that no line feed follows, and a Ctrl-Z before the end.
void rawBytes(const fs::path& root, const std::string& where, std::vector<Finding>& out) {
  const File raw(pc::openDosFile(root, kStoryName, "rb"));
  std::size_t line = 1;
  int previous = EOF, c;
  bool loneCr = false;
  while (raw && (c = std::fgetc(raw.get())) != EOF) {
    if (previous == '\r' && c != '\n' && !loneCr) {
      out.push_back({Severity::warning, lineName(where, line),
                     "holds a carriage return that no line feed follows: the game drops it, and the text on "
                     "either side is one line"});
      loneCr = true;
    }
    if (c == 0x1A) {
      long after = 0;
      while (std::fgetc(raw.get()) != EOF) ++after;
      if (after > 0)
        out.push_back({Severity::warning, lineName(where, line),
                       "holds the byte 1Ah (Ctrl-Z), which ends a DOS text file: the " +
                           plural(static_cast<std::size_t>(after), "byte", "bytes") + " after it are not read"});
      break;
    }
    if (c == '\n') ++line;
    previous = c;
  }
}

// What is kept of one line of the story: its size, the lengths of its parts (the crawl lines it
// is read as: the first few, and the last), the first NUL, and the parts too wide for the screen
// (the first few).
struct StoryLine {
  std::size_t number = 0;
  std::size_t parts = 0, size = 0, textParts = 0, lastLength = 0;
  std::vector<std::size_t> lengths;  // of the first three parts that hold text
  std::optional<std::size_t> nul;    // the column of the first NUL
  bool gap = false;                  // its line end read as a part of its own
  std::vector<std::pair<std::size_t, std::string>> wide;
  std::size_t moreWide = 0;
};

// The crawl through the story: how many crawl lines, and the last that shows anything.
struct Crawl {
  std::size_t crawled = 0;
  std::optional<std::size_t> lastShown;
  std::size_t lastShownLine = 0, lastLine = 0;
};

// Takes one crawl line, a part of `line`.
void takePart(const GameFont& font, const std::string& text, StoryLine& line, Glyphless& glyphless, Crawl& crawl) {
  std::string_view piece = text;
  const bool lineEnd = !piece.empty() && piece.back() == '\n';
  if (lineEnd) piece.remove_suffix(1);
  ++line.parts;
  line.gap = lineEnd && piece.empty() && line.parts > 1;
  if (!piece.empty() || !lineEnd) {
    if (line.lengths.size() < 3) line.lengths.push_back(piece.size());
    ++line.textParts;
    line.lastLength = piece.size();
  }
  if (!line.nul && piece.find('\0') != std::string_view::npos) line.nul = line.size + piece.find('\0') + 1;
  line.size += piece.size();
  if (font.crawlHeight() > 0) {
    glyphless.add(piece);
    if (textWidth(font, text) > kScreenWidth) {
      if (line.wide.size() < OfAKind::kShownLikeIt)
        line.wide.emplace_back(line.parts, text);
      else
        ++line.moreWide;
    }
    if (visible(font, text)) {
      crawl.lastShown = crawl.crawled;
      crawl.lastShownLine = line.number;
    }
  }
  ++crawl.crawled;
  crawl.lastLine = line.number;
}

// "has 100 characters, and the crawl reads at most 79 at a time: it shows them as 2 lines, of
// 79 and 21 characters (keep lines to 78 characters)".
std::string readInParts(const StoryLine& line) {
  std::string message =
      "has " + std::to_string(line.size) + " characters, and the crawl reads at most 79 at a time: it shows ";
  const std::size_t n = line.textParts;
  if (n == 1) {
    message += "them as one line";
  } else if (n <= 3) {
    message += "them as " + std::to_string(n) + " lines, of ";
    for (std::size_t k = 0; k < n; ++k)
      message += (k == 0 ? "" : k + 1 == n ? " and " : ", ") + std::to_string(line.lengths[k]);
    message += " characters";
  } else if (line.lastLength == kLineBytes) {
    message += "them as " + std::to_string(n) + " lines of 79 characters";
  } else {
    message += "them as " + std::to_string(n) + " lines, " + std::to_string(n - 1) +
               " of 79 characters and the last of " + std::to_string(line.lastLength);
  }
  if (line.gap) message += ", then its line end as an empty line of its own, which leaves a gap";
  return message + " (keep lines to 78 characters)";
}

// The findings of the story's lines, ten of each kind, the rest counted.
class LineFindings {
 public:
  LineFindings(std::string where, std::vector<Finding>& out) : where_(std::move(where)), out_(out) {}

  void add(const GameFont& font, const StoryLine& line, Glyphless& glyphless) {
    const std::string here = lineName(where_, line.number);
    if (line.parts > 1) tooLong_.add(out_, {Severity::warning, here, readInParts(line)});
    if (line.nul)
      nuls_.add(out_, {Severity::warning, here + ":" + std::to_string(*line.nul),
                       "holds a NUL byte, which ends what the crawl draws of its line"});
    if (font.crawlHeight() == 0) return;
    if (const std::size_t count = glyphless.count(); count > 0)
      noGlyph_.add(out_,
                   {Severity::warning, here,
                    "the font has no glyph for " + glyphless.list() + ": " + (count == 1 ? "it takes" : "they take") +
                        " no room and " + (count == 1 ? "is" : "are") + " not shown"});
    for (const auto& [part, piece] : line.wide) {
      if (!tooWide_.shows()) {
        tooWide_.addUnshown(1);
        continue;
      }
      tooWide_.add(
          out_, {Severity::warning, here,
                 (line.parts > 1 ? "its part " + std::to_string(part) + " " : std::string()) + overflow(font, piece)});
    }
    tooWide_.addUnshown(line.moreWide);
  }
  void end() const {
    for (const OfAKind* kind : {&tooLong_, &nuls_, &noGlyph_, &tooWide_}) kind->end(out_, where_);
  }

 private:
  std::string where_;
  std::vector<Finding>& out_;
  OfAKind tooLong_{Severity::warning, "lines longer than the crawl reads at a time"};
  OfAKind nuls_{Severity::warning, "lines holding a NUL byte"};
  OfAKind noGlyph_{Severity::warning, "lines with characters the font has no glyph for"};
  OfAKind tooWide_{Severity::warning, "lines wider than the screen"};
};

// The story's crawl lines from `next` on, a line of the story at a time.
Crawl crawlLines(CrawlReader& reader, std::optional<CrawlLine> next, const GameFont& font, LineFindings& findings) {
  Crawl crawl;
  while (next) {
    StoryLine line;
    line.number = next->line;
    Glyphless glyphless(font);
    do {
      takePart(font, next->text, line, glyphless, crawl);
      next = reader.next();
    } while (next && next->line == line.number);
    findings.add(font, line, glyphless);
  }
  return crawl;
}

// The last line that shows anything rises one row a step through the lines after it; the
// crawl ends there and the screen is cleared. Whether it reaches the middle of the band.
std::optional<Finding> lastTextRisesTooLittle(const Crawl& crawl, unsigned height, const std::string& where) {
  if (!crawl.lastShown) return std::nullopt;
  const std::size_t risen = (crawl.crawled - 1 - *crawl.lastShown) * height;
  // Its middle reaches row 100, the band's, after this many steps.
  const std::size_t needed = height >= kBandRows ? 0 : kBandRows / 2 - (height + 1) / 2;
  if (risen >= needed) return std::nullopt;
  const std::size_t more = (needed - risen + height - 1) / height;
  return Finding{Severity::warning, lineName(where, crawl.lastShownLine),
                 "the story's last text is on screen whole for only " + seconds(risen * kFramesPerStep) +
                     " before the crawl ends and the screen is cleared: it does not rise to the middle of the band; "
                     "end the story with " +
                     plural(more, "more empty line", "more empty lines") + " to let it be read"};
}

// How long the crawl takes: a note, or a warning when it is longer than can be sat through.
Finding crawlLength(const Crawl& crawl, unsigned height, const std::string& where) {
  const std::size_t frames = crawl.crawled * height * kFramesPerStep;
  std::string length = plural(crawl.lastLine, "line", "lines") + ", crawled as " +
                       plural(crawl.crawled, "line", "lines") + " of " + std::to_string(height) +
                       " pixel rows: " + std::to_string(frames) + " frames, " + seconds(frames);
  if (frames <= kLongestCrawlFrames) return {Severity::note, where, length};
  return {Severity::warning, where,
          length + " (" + oneDecimal(static_cast<double>(frames) / pc::kRetraceHz / 3600) +
              " hours): more than the 2 hours that a crawl can be sat through; shorten the story"};
}

}  // namespace

std::vector<Finding> checkStory(const fs::path& root, const fs::path& shownRoot, const GameFont& font) {
  std::vector<Finding> out;
  Located located = locate(root, shownRoot, kStoryName);
  out.insert(out.end(), located.findings.begin(), located.findings.end());
  const File text = openData(root, located, kStoryName, "rt", Severity::error,
                             "the run stops with \"dointro() : Error opening misc\\stryline\" and status 1", out);
  if (!text) return out;
  const std::string& where = located.shown;
  rawBytes(root, where, out);
  CrawlReader reader(text.get());
  std::optional<CrawlLine> first = reader.next();
  if (!first) {
    out.push_back({Severity::note, where, "is empty: the crawl shows nothing"});
    return out;
  }
  LineFindings findings(where, out);
  const Crawl crawl = crawlLines(reader, std::move(first), font, findings);
  findings.end();
  const unsigned height = font.crawlHeight();
  if (height == 0) {
    out.push_back({Severity::note, where, "the crawl has no font: it shows nothing and takes no time"});
    return out;
  }
  if (auto finding = lastTextRisesTooLittle(crawl, height, where)) out.push_back(std::move(*finding));
  out.push_back(crawlLength(crawl, height, where));
  return out;
}

}  // namespace checktool
