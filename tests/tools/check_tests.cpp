// quorvane-check on a table of data folders (the shipped data, and each kind of fault put in
// the place of one shipped file), its command line, and its readers against the game's own
// routines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "h/font.h"
#include "h/pcx.h"
#include "dos/datadir.h"
#include "dos/dos.h"
#include "support.h"
#include "tools/check/check.h"
#include "tools/check/gameread.h"
#include "tools/pcx/pcxfile.h"

namespace fs = std::filesystem;
using testing_support::runExecutable;
using testing_support::TempDir;
using testing_support::UseDataDir;

namespace {

const fs::path kShipped = QUORVANE_SOURCE_DATA_DIR;

std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string withStory(const std::string& lines) { return lines + std::string(5, '\n'); }

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A title picture of the game's kind (but `height` rows high) whose first tenth of the game's
// pixels are `index`, the rest 1; entry 255 `white`.
std::string titleOf(std::uint8_t index, pcxtool::Rgb white, int height = 200) {
  pcxtool::Picture p;
  p.width = 320;
  p.height = height;
  p.pixels.assign(320 * static_cast<std::size_t>(height), 1);
  std::fill(p.pixels.begin(), p.pixels.begin() + 6400, index);  // a tenth of the picture
  p.palette[1] = {0, 0, 128};
  p.palette[255] = white;
  const auto bytes = pcxtool::encodePcx(p);
  return {bytes.begin(), bytes.end()};
}

// Changes a copy of the shipped data folder.
using Change = std::function<void(const fs::path& dir)>;

Change put(const std::string& relative, const std::string& bytes) {
  return [=](const fs::path& dir) {
    fs::remove_all(dir / relative);
    writeBytes(dir / relative, bytes);
  };
}
Change cut(const std::string& relative, std::size_t size) {
  return [=](const fs::path& dir) {
    const std::string bytes = readBytes(dir / relative);
    writeBytes(dir / relative, bytes.substr(0, size));
  };
}
Change removed(const std::string& relative) {
  return [=](const fs::path& dir) { fs::remove(dir / relative); };
}

struct CheckRun {
  int status;
  std::string out;
};
CheckRun check(const std::vector<std::string>& args, const fs::path& cwd = {}) {
  const auto run = runExecutable(QUORVANE_CHECK_EXE, args, cwd);
  EXPECT_EQ(run.err, "");
  return {run.status, run.out};
}

}  // namespace

// Every fault in a table of folders: its status and the line that names it, with the file.
TEST(Check, ATableOfFolders) {
  const std::string story = readBytes(kShipped / "misc/stryline");
  const std::string oldStory = story.substr(0, story.size() - 10);  // without the five empty lines
  struct Case {
    const char* what;
    Change change;
    int status;
    std::string line;  // the start of a whole line of the report, after the folder's name
  } cases[] = {
      {"the shipped data", [](const fs::path&) {}, 0, ": no problems: the opening will play as its files mean it to"},
      {"the shipped data: the font", [](const fs::path&) {}, 0,
       "/FONTS/basic9.fnt: note: a font 9 pixels high with 95 glyphs (codes 32-126)"},
      {"the shipped data: the crawl's length", [](const fs::path&) {}, 0,
       "/misc/stryline: note: 27 lines, crawled as 27 lines of 9 pixel rows: 1458 frames, 20.8 s"},
      {"the shipped data: the held colours", [](const fs::path&) {}, 0,
       "/graphics/title.pcx: note: 3300 pixels (5.2% of the picture) in palette entries 157-175"},
      {"no font", removed("FONTS/basic9.fnt"), 1,
       "/FONTS/basic9.fnt: warning: missing: nothing named 'basic9.fnt' (in any case); the crawl shows nothing and "
       "takes no time"},
      {"a BDF as the font",
       put("FONTS/basic9.fnt", readBytes(fs::path(QUORVANE_SOURCE_DATA_DIR) / "../data-src/fonts/6x9.bdf")), 1,
       "/FONTS/basic9.fnt: warning: is a BDF font, not one in the game's format"},
      {"a PNG as the font", put("FONTS/basic9.fnt", "\x89PNG\r\n\x1A\n rest of it"), 1,
       "/FONTS/basic9.fnt: warning: is a PNG picture, not a font"},
      {"an empty font", put("FONTS/basic9.fnt", ""), 1,
       "/FONTS/basic9.fnt: warning: is empty: the game takes a height of 255"},
      {"a font cut short", cut("FONTS/basic9.fnt", 2000), 1, "/FONTS/basic9.fnt: glyph "},
      {"a glyph of width 0", put("FONTS/basic9.fnt", testing_support::fontBytes(9, {{'A', 0, {}}})), 1,
       "/FONTS/basic9.fnt: glyph 65 'A' (41) at offset 1: warning: has width 0"},
      {"a glyph for the line feed",
       put("FONTS/basic9.fnt", testing_support::fontBytes(1, {{'\n', 1, {15}}, {'x', 1, {15}}})), 1,
       "/FONTS/basic9.fnt: glyph 10 line feed (0A): warning: the crawl draws it at the end of every line"},
      {"a code twice", put("FONTS/basic9.fnt", testing_support::fontBytes(1, {{'x', 1, {15}}, {'x', 2, {15, 15}}})), 1,
       "/FONTS/basic9.fnt: glyph 120 'x' (78) at offset 4: warning: comes again"},
      {"a story of a line of 79 characters", put("misc/stryline", withStory(std::string(79, 'x') + "\n")), 1,
       "/misc/stryline:1: warning: has 79 characters, and the crawl reads at most 79 at a time: it shows them as one "
       "line, then its line end as an empty line of its own, which leaves a gap"},
      {"a line of 100 characters", put("misc/stryline", withStory("ok\n" + std::string(100, 'i') + "\n")), 1,
       "/misc/stryline:2: warning: has 100 characters, and the crawl reads at most 79 at a time: it shows them as 2 "
       "lines, of 79 and 21 characters"},
      {"a UTF-8 story", put("misc/stryline", withStory("A caf\xC3\xA9 \xE2\x80\x94 and\tso on\n")), 1,
       "/misc/stryline:1: warning: the font has no glyph for '\xC3\xA9' (U+00E9, UTF-8 C3 A9) at column 6, "
       "'\xE2\x80\x94' (U+2014, UTF-8 E2 80 94) at column 8, tab (09) at column 13: they take no room"},
      {"a UTF-8 character cut in two by the crawl's reads of 79 bytes",
       put("misc/stryline", withStory(std::string(78, 'a') + "\xC3\xA9\n")), 1,
       "/misc/stryline:1: warning: the font has no glyph for '\xC3\xA9' (U+00E9, UTF-8 C3 A9) at column 79: it takes "
       "no room and is not shown"},
      {"the same character cut twice, and once whole",
       put("misc/stryline",
           withStory(std::string(78, 'a') + "\xC3\xA9" + std::string(77, 'a') + "\xC3\xA9" + "a\xC3\xA9\n")),
       1,
       "/misc/stryline:1: warning: the font has no glyph for '\xC3\xA9' (U+00E9, UTF-8 C3 A9) 3 times from column 79: "
       "they take no room and are not shown"},
      {"text wider than 320 pixels", put("misc/stryline", withStory("x\n" + std::string(60, 'W') + "\n")), 1,
       "/misc/stryline:2: warning: is 360 pixels wide in the font, and the screen 320: from column 54 (\"WWWWWWW\") on "
       "it "
       "is cut off"},
      {"a last line the crawl ends on", put("misc/stryline", oldStory), 1,
       "/misc/stryline:22: warning: the story's last text is on screen whole for only 0.0 s"},
      {"a Ctrl-Z before the end", put("misc/stryline", withStory("one\n\x1Alost\n")), 1,
       "/misc/stryline:2: warning: holds the byte 1Ah (Ctrl-Z), which ends a DOS text file: the 10 bytes after it"},
      {"a story that is a folder",
       [](const fs::path& dir) {
         fs::remove(dir / "misc/stryline");
         writeBytes(dir / "misc/stryline/inside", "x");
       },
       1,
       "/misc/stryline: error: refused: a folder, not a file; the run stops with \"dointro() : Error opening "
       "misc\\stryline\" and status 1"},
      {"a story linked from outside the folder",
       [](const fs::path& dir) {
         fs::remove(dir / "misc/stryline");
         fs::create_symlink(kShipped / "misc/stryline", dir / "misc/stryline");
       },
       1,
       "/misc/stryline: error: refused: 'stryline' is a symbolic link to " +
           fs::canonical(kShipped / "misc/stryline").string() + ", outside the data directory"},
      {"two folders named but for case", [](const fs::path& dir) { fs::copy(dir / "misc", dir / "MISC"); }, 1,
       "/misc: warning: also named, but for case, 'MISC': the game reads 'misc'"},
      {"no title picture", removed("graphics/title.pcx"), 1,
       "/graphics/title.pcx: error: missing: nothing named 'title.pcx' (in any case); the run stops after the crawl"},
      {"a PNG as the title", put("graphics/title.pcx", "\x89PNG\r\n\x1A\n rest of it"), 1,
       "/graphics/title.pcx: warning: is a PNG picture, not a PCX (make one with 'quorvane-pcx topcx --title --fit "
       "crop PICTURE title.pcx')"},
      {"a JPEG as the title", put("graphics/title.pcx", "\xFF\xD8\xFF\xE0 rest of it"), 1,
       "/graphics/title.pcx: warning: is a JPEG picture, not a PCX (make one with 'quorvane-pcx topcx"},
      {"a WebP as the title", put("graphics/title.pcx", std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), 1,
       "/graphics/title.pcx: warning: is a WebP picture, not a PCX"},
      {"a title cut short", cut("graphics/title.pcx", 20000), 1,
       "/graphics/title.pcx: warning: is cut short: from pixel "},
      {"a title without its palette", cut("graphics/title.pcx", 700), 1,
       "/graphics/title.pcx: warning: is shorter than a palette (768 bytes): every colour shows white"},
      {"a title of 640x480",
       put("graphics/title.pcx", readBytes(fs::path(QUORVANE_TEST_DATA_DIR) / "pcx/pillow-640x480.pcx")), 1,
       "/graphics/title.pcx: warning: is 640x480, 8 bits in 1 plane, 640 bytes a line"},
      {"a title of 320x240", put("graphics/title.pcx", titleOf(1, {255, 255, 255}, 240)), 1,
       "/graphics/title.pcx: warning: is 320x240, 8 bits in 1 plane, 320 bytes a line"},
      {"a title of 4 planes",
       put("graphics/title.pcx", readBytes(fs::path(QUORVANE_TEST_DATA_DIR) / "pcx/planar-4bit.pcx")), 1,
       "/graphics/title.pcx: warning: is 320x200, 1 bits in 4 planes"},
      {"a navy entry 255", put("graphics/title.pcx", titleOf(255, {0, 0, 128})), 1,
       "/graphics/title.pcx: warning: 6400 pixels (10.0% of the picture) in palette entry 255, which is (0, 0, 128) in "
       "the file: the title screen shows them black, then raises them to white, so they end white, not in their "
       "colour"},
      {"a white entry 255", put("graphics/title.pcx", titleOf(255, {255, 255, 255})), 0,
       "/graphics/title.pcx: note: 6400 pixels (10.0% of the picture) in palette entry 255, white in the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::copy(kShipped, dir.path(), fs::copy_options::recursive);
    c.change(dir.path());
    const CheckRun run = check({dir.path().string()});
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(("\n" + run.out).find("\n" + dir.path().string() + c.line), std::string::npos) << run.out;
    if (c.status == 0) {
      EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
    }
    // --quiet: the problems alone.
    const CheckRun quiet = check({"--quiet", dir.path().string()});
    EXPECT_EQ(quiet.status, c.status);
    EXPECT_EQ(quiet.out.find(": note: "), std::string::npos) << quiet.out;
    if (c.status == 0) {
      EXPECT_EQ(quiet.out, "");
    }
  }
}

// A line of the story wider than 320 pixels whose last pixel row reaches past the screen's
// edge: what it has there stays and shows under the band.
TEST(Check, TheOverflowOfALastPixelRowIsNamed) {
  TempDir dir;
  fs::copy(kShipped, dir.path(), fs::copy_options::recursive);
  writeBytes(dir.path() / "misc/stryline", withStory(std::string(78, '_') + "\n"));
  const CheckRun run = check({dir.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("and what its last pixel row has past 320 pixels stays on the row under the band"),
            std::string::npos)
      << run.out;
}

// Without DIR, the data directory of a run from the current directory, its files named from
// there.
TEST(Check, WithoutADirectoryChecksTheOneARunWouldRead) {
  TempDir dir;
  fs::copy(kShipped, dir.path(), fs::copy_options::recursive);
  writeBytes(dir.path() / "misc/stryline", withStory("caf\xC3\xA9\n"));
  const CheckRun run = check({}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.out.rfind(fs::canonical(dir.path()).string() + ": note: the data directory that a run from here reads\n", 0),
      0u)
      << run.out;
  EXPECT_NE(run.out.find("\nmisc/stryline:1: warning: the font has no glyph for"), std::string::npos) << run.out;
  // The last line names the folder, not ".", also when it is given as "." or as a way back to it.
  const std::string last = "\n" + fs::canonical(dir.path()).string() + ": 1 problem\n";
  EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), last.size())), last) << run.out;
  fs::create_directory(dir.path() / "sub");
  for (const auto& [args, cwd] : {std::pair{std::vector<std::string>{"."}, dir.path()},
                                  std::pair{std::vector<std::string>{"./sub/.."}, dir.path()},
                                  std::pair{std::vector<std::string>{".."}, dir.path() / "sub"}}) {
    SCOPED_TRACE(args[0]);
    const CheckRun given = check(args, cwd);
    EXPECT_EQ(given.out.substr(given.out.size() - std::min(given.out.size(), last.size())), last) << given.out;
  }
}

// How long the crawl takes, to the frame, and the 2 hours past which it is a problem: a story
// of 15 minutes, the longest of 2 hours and the shortest over (in the shipped font: 9 rows a
// line, a row every 6 frames of 70.086 Hz).
TEST(Check, TheCrawlsLengthIsReckonedToTheFrame) {
  const struct {
    std::size_t lines;
    std::string finding;
  } cases[] = {
      {1168, "misc/stryline: note: 1168 lines, crawled as 1168 lines of 9 pixel rows: 63072 frames, 899.9 s"},
      {9344, "misc/stryline: note: 9344 lines, crawled as 9344 lines of 9 pixel rows: 504576 frames, 7199.4 s"},
      {9345,
       "misc/stryline: warning: 9345 lines, crawled as 9345 lines of 9 pixel rows: 504630 frames, 7200.2 s (2.0 "
       "hours): more than the 2 hours that a crawl can be sat through; shorten the story"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    TempDir dir;
    fs::copy(kShipped, dir.path(), fs::copy_options::recursive);
    writeBytes(dir.path() / "misc/stryline", "Once\n" + std::string(c.lines - 1, '\n'));
    const auto findings = checktool::checkDataDir(dir.path(), {});
    std::string report;
    for (const auto& f : findings) report += checktool::format(f) + "\n";
    EXPECT_NE(report.find("\n" + c.finding + "\n"), std::string::npos) << report;
    EXPECT_EQ(checktool::hasProblems(findings), c.lines > 9344) << report;
  }
}

// Text from the files is quoted in the report with its control bytes (and what is not UTF-8)
// as \xHH, so that none reaches the terminal: a title-setting sequence (ESC ] 0 ; ... BEL) in
// the text past the screen's edge, drawn by a font that has glyphs for the control codes, and a
// C1 control (CSI, UTF-8 C2 9B) the font has no glyph for. Of the text past the edge, 12
// characters are shown, each whole.
TEST(Check, TextFromTheFilesReachesTheTerminalQuoted) {
  std::vector<testing_support::Glyph> every;
  for (unsigned code = 0; code < 256; ++code)
    if (code != '\n') every.push_back({static_cast<unsigned char>(code), 8, std::vector<unsigned char>(8, 15)});
  const std::string eightWide = testing_support::fontBytes(1, every);
  const std::string shipped = readBytes(kShipped / "FONTS/basic9.fnt");
  const struct {
    const char* what;
    std::string font, story, finding;
  } cases[] = {
      {"a title-setting sequence past the edge", eightWide, std::string(40, 'W') + "\x1B]0;owned\x07\n",
       "/misc/stryline:1: warning: is 400 pixels wide in the font, and the screen 320: from column 41 "
       "(\"\\x1b]0;owned\\x07\") on it is cut off"},
      {"a long text past the edge", eightWide, std::string(40, 'W') + "a" + std::string(60, 'e') + "\n",
       "from column 41 (\"aeeeeeeeeeee...\") on it is cut off"},
      {"characters of two bytes past the edge", shipped, std::string(53, 'W') + "a" + repeated("\xC3\xA9", 20) + "\n",
       "from column 54 (\"a" + repeated("\xC3\xA9", 11) + "...\") on it is cut off"},
      {"a C1 control without a glyph", shipped,
       "a\xC2\x9B"
       "2J\n",
       "/misc/stryline:1: warning: the font has no glyph for '\\xc2\\x9b' (U+009B, UTF-8 C2 9B) at column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::copy(kShipped, dir.path(), fs::copy_options::recursive);
    writeBytes(dir.path() / "FONTS/basic9.fnt", c.font);
    writeBytes(dir.path() / "misc/stryline", withStory(c.story));
    const CheckRun run = check({dir.path().string()});
    EXPECT_NE(run.out.find(c.finding), std::string::npos) << run.out;
    EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(),
                            [](char ch) {
                              const auto b = static_cast<unsigned char>(ch);
                              return (b < 0x20 && b != '\n') || b == 0x7F;
                            }),
              0)
        << run.out;
    EXPECT_EQ(run.out.find("\xC2\x9B"), std::string::npos) << run.out;
  }
}

TEST(Check, CommandLine) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"--loud"}, 2, "quorvane-check: unknown option '--loud'\n"},
      {{"a", "b"}, 2, "quorvane-check: checks one data directory, 2 given\n"},
      {{(dir.path() / "none").string()},
       2,
       "quorvane-check: data directory '" + (dir.path() / "none").string() + "' does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto run = runExecutable(QUORVANE_CHECK_EXE, c.args);
    EXPECT_EQ(run.status, c.status);
    if (c.status == 2) {
      EXPECT_EQ(run.err, c.err + "Try 'quorvane-check --help'.\n");
    } else {
      EXPECT_FALSE(run.out.empty());
    }
  }
}

// A file of one fault repeated many times: the first ten are reported, the rest counted in one
// line, and the check's memory does not grow with the file (every allocation above 1 MiB ends
// it: status 99 from tests/shims/failmalloc.c, an AddressSanitizer report in the sanitizer build).
TEST(Check, AFaultRepeatedIsCountedAndTheCheckStaysSmall) {
  const std::string shipped = readBytes(kShipped / "FONTS/basic9.fnt");
  std::string repeats = shipped;
  for (int i = 0; i < 100000; ++i)
    repeats += testing_support::fontBytes(9, {{'x', 1, std::vector<unsigned char>(9, 15)}}).substr(1);
  std::string longLines;
  for (int i = 0; i < 30000; ++i) longLines += std::string(100, 'i') + "\n";
  std::string nuls;
  for (int i = 0; i < 30000; ++i) nuls += std::string("a\0b\n", 4);
  const struct {
    const char* what;
    Change change;
    std::vector<std::string> lines;  // whole lines of the report, after the folder's name
  } cases[] = {
      {"a glyph record repeated",
       put("FONTS/basic9.fnt", repeats),
       {"/FONTS/basic9.fnt: warning: and 99990 more like it (glyph records of a code that came before)",
        "/misc/stryline: note: 27 lines, crawled as 27 lines of 9 pixel rows: 1458 frames, 20.8 s",
        ": 100000 problems"}},
      {"long lines",
       put("misc/stryline", withStory(longLines)),
       {"/misc/stryline:10: warning: has 100 characters, and the crawl reads at most 79 at a time: it shows them as 2 "
        "lines, of 79 and 21 characters (keep lines to 78 characters)",
        "/misc/stryline: warning: and 29990 more like it (lines longer than the crawl reads at a time)"}},
      {"NUL bytes",
       put("misc/stryline", withStory(nuls)),
       {"/misc/stryline: warning: and 29990 more like it (lines holding a NUL byte)"}},
      {"one line of 2 MB",
       put("misc/stryline", withStory(std::string(2000000, 'x') + "\n")),
       {"/misc/stryline:1: warning: has 2000000 characters, and the crawl reads at most 79 at a time: it shows them "
        "as 25317 lines, 25316 of 79 characters and the last of 36 (keep lines to 78 characters)",
        "/misc/stryline: warning: and 25306 more like it (lines wider than the screen)", ": 25318 problems"}},
      {"300,000 empty lines",
       put("misc/stryline", std::string(300000, '\n')),
       {"/misc/stryline: warning: 300000 lines, crawled as 300000 lines of 9 pixel rows: 16200000 frames, 231144.6 s "
        "(64.2 hours): more than the 2 hours that a crawl can be sat through; shorten the story"}},
  };
  constexpr std::size_t kCeiling = std::size_t{1} << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::copy(kShipped, dir.path(), fs::copy_options::recursive);
    c.change(dir.path());
    std::vector<std::string> args = {"ASAN_OPTIONS=max_allocation_size_mb=1",
                                     "QUORVANE_MALLOC_CEILING=" + std::to_string(kCeiling)};
#ifdef QUORVANE_FAILMALLOC
    args.push_back(std::string("LD_PRELOAD=") + QUORVANE_FAILMALLOC);
#endif
    args.insert(args.end(), {QUORVANE_CHECK_EXE, dir.path().string()});
    const auto run = runExecutable("/usr/bin/env", args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "");
    for (const std::string& line : c.lines)
      EXPECT_NE(("\n" + run.out).find("\n" + dir.path().string() + line + "\n"), std::string::npos) << run.out;
    EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), 60) << run.out;
  }
}

// Running out of memory is the check's own failure, never a finding about the files.
TEST(Check, RunningOutOfMemoryIsTheChecksOwnFailure) {
#ifndef QUORVANE_FAILMALLOC
  GTEST_SKIP() << "the sanitizers keep their own malloc";
#else
  TempDir dir;
  fs::copy(kShipped, dir.path(), fs::copy_options::recursive);
  // A glyph of 127x97 pixels: the one allocation of 12,319 bytes, which fails.
  writeBytes(dir.path() / "FONTS/basic9.fnt",
             testing_support::fontBytes(97, {{'x', 127, std::vector<unsigned char>(127 * 97, 15)}}));
  const auto run = runExecutable("/usr/bin/env",
                                 {"QUORVANE_FAIL_MALLOC_SIZE=12319", std::string("LD_PRELOAD=") + QUORVANE_FAILMALLOC,
                                  QUORVANE_CHECK_EXE, dir.path().string()});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "quorvane-check: out of memory: the check could not be made\n");
  EXPECT_EQ(run.out.find("problem"), std::string::npos) << run.out;
#endif
}

// Files and folders that may not be read say so (the check run as an ordinary user; when the
// tests run as root, as root without the capabilities that pass over a file's mode, so that
// the modes hold as for its owner and the build is reached wherever it lies, /root's 0700 too).
TEST(Check, WhatMayNotBeReadIsNamedSo) {
  const struct {
    const char* what;
    const char* path;
    std::string line;
  } cases[] = {
      {"a font folder of mode 000", "FONTS",
       "/FONTS/basic9.fnt: warning: cannot be read: Permission denied (the folder "},
      {"a title picture of mode 000", "graphics/title.pcx",
       "/graphics/title.pcx: error: cannot be read: Permission denied; the run stops after the crawl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::copy(kShipped, dir.path() / "data", fs::copy_options::recursive);
    ASSERT_EQ(::chmod((dir.path() / "data" / c.path).c_str(), 0), 0);
    std::vector<std::string> args = {QUORVANE_CHECK_EXE, (dir.path() / "data").string()};
    fs::path exe = args[0];
    if (::geteuid() == 0) {
      exe = "/usr/bin/setpriv";
      args.insert(args.begin(), {"--bounding-set=-dac_override,-dac_read_search", "--"});
    } else {
      args.erase(args.begin());
    }
    const auto run = runExecutable(exe, args);
    ::chmod((dir.path() / "data" / c.path).c_str(), 0755);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(("\n" + run.out).find("\n" + (dir.path() / "data").string() + c.line), std::string::npos) << run.out;
  }
}

// The check's readers take from a file what the game's routines take: the font's glyphs and
// height, the picture's pixels and palette, the story's crawl lines (as many as the crawl's
// steps show), for the shipped files, files cut short and random bytes.
TEST(Check, ItsReadersReadAsTheGameDoes) {
  std::mt19937 random(15);
  const auto noise = [&](std::size_t size) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
    return s;
  };
  const std::string font = readBytes(kShipped / "FONTS/basic9.fnt");
  const std::string title = readBytes(kShipped / "graphics/title.pcx");
  TempDir dir;
  UseDataDir use(dir.path());
  for (const std::string& bytes :
       {font, font.substr(0, 2000), font.substr(0, 2), noise(5000), std::string(1, '\x09')}) {
    writeBytes(dir.path() / "f", bytes);
    std::FILE* file = dosfopen("f", "rb");
    ASSERT_NE(file, nullptr);
    const checktool::GameFont ours = checktool::readGameFont(file);
    std::fclose(file);
    loadfont("f");
    EXPECT_EQ(ours.crawlHeight(), getfontysize());
    for (unsigned c = 0; c < 256; ++c) {
      ASSERT_EQ(ours.glyphs[c].width, FONTDATA[c].xsize) << c;
      const std::vector<std::uint8_t> pixels(FONTDATA[c].data,
                                             FONTDATA[c].data + std::size_t{FONTDATA[c].xsize} * ysize);
      if (ours.result == 0) {
        ASSERT_EQ(ours.glyphs[c].pixels, pixels) << c;
      }
    }
    deinitfont();
  }
  for (const std::string& bytes : {title, title.substr(0, 20000), title.substr(0, 700), noise(70000)}) {
    writeBytes(dir.path() / "t", bytes);
    std::FILE* file = dosfopen("t", "rb");
    ASSERT_NE(file, nullptr);
    const checktool::GamePicture ours = checktool::readGamePicture(file);
    std::fclose(file);
    std::vector<std::uint8_t> pixels(64000), palette(768);
    loadpcxpix("t", pixels.data());
    loadpcxpal("t", palette.data());
    EXPECT_EQ(ours.pixels, pixels);
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(ours.palette[i / 3][i % 3] >> 2, palette[i]) << i;
  }
  // The crawl lines: fgets of 80 bytes, through DOS text reading.
  writeBytes(dir.path() / "s", "a\r\n" + std::string(170, 'b') + "\r\n\r\nlast" +
                                   std::string("\x1A"
                                               "after"));
  std::FILE* story = dosfopen("s", "rt");
  ASSERT_NE(story, nullptr);
  const auto lines = checktool::readCrawlLines(story);
  std::fclose(story);
  ASSERT_EQ(lines.size(), 6u);
  const std::vector<std::string> texts = {
      "a\n", std::string(79, 'b'), std::string(79, 'b'), std::string(12, 'b') + "\n", "\n", "last"};
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, texts[i]) << i;
  EXPECT_EQ(lines[3].line, 2u);
  EXPECT_EQ(lines[5].line, 4u);
}
