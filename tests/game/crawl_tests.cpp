// The story crawl, on the headless clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SOURCE/intro.h"
#include "h/font.h"
#include "h/video.h"
#include "support.h"

using testing_support::freshMachine;
using testing_support::TempDir;
using testing_support::UseDataDir;

using testing_support::fontBytes;
using testing_support::Glyph;

namespace {

constexpr unsigned char kMarker = 0x77;  // fills the rows the crawl must never write

using Frame = std::array<unsigned char, 64000>;

// Sees every retrace and keeps the frame as it stood when the program asked for a mode set.
class CrawlWatch : public pc::Observer {
 public:
  void retrace(const pc::Machine& m, bool) override {
    ++retraces;
    for (unsigned i = 0; i < 64000; ++i) {
      const unsigned row = i / 320;
      if ((row < 50 || row > 150) && m.frame()[i] != kMarker) outsideWritten = true;
    }
    if (onRetrace) onRetrace(m, retraces);
  }
  void modeSet(const pc::Machine& m, std::uint8_t mode) override {
    modes.push_back(mode);
    if (!beforeModeSet) {
      beforeModeSet.emplace();
      std::copy(m.frame().begin(), m.frame().end(), beforeModeSet->begin());
      retracesAtModeSet = retraces;
    }
  }

  void textRead(const pc::Machine&, std::string_view text) override { told.emplace_back(text, retraces); }

  unsigned retraces = 0;
  std::vector<std::pair<std::string, unsigned>> told;  // each text read, at the retraces before it
  bool outsideWritten = false;
  std::vector<std::uint8_t> modes;
  std::optional<Frame> beforeModeSet;
  unsigned retracesAtModeSet = 0;
  std::function<void(const pc::Machine&, unsigned)> onRetrace;
};

// 'A': 2 wide and 9 high, pixel (k, r) = 100 + 2r + k. CR and 1Ah have glyphs too, so that one
// that is not dropped shows.
std::vector<unsigned char> glyphA() {
  std::vector<unsigned char> pixels;
  for (int r = 0; r < 9; ++r)
    for (int k = 0; k < 2; ++k) pixels.push_back(static_cast<unsigned char>(100 + 2 * r + k));
  return pixels;
}
const std::vector<Glyph> kTestGlyphs = {
    {'A', 2, glyphA()}, {'\r', 1, std::vector<unsigned char>(9, 222)}, {0x1A, 1, std::vector<unsigned char>(9, 223)}};

// A machine in mode 13h whose rows outside the band hold the marker, a data directory with the
// given font and story, and a watch on the run.
class Crawl : public ::testing::Test {
 protected:
  Crawl() : use_(dir_.path()) {
    deinitfont();
    freshMachine();
    setvideomode(0x13);
    frame_ = static_cast<unsigned char*>(dosptr(0xA0000));
    for (unsigned i = 0; i < 64000; ++i)
      if (i / 320 < 50 || i / 320 > 150) frame_[i] = kMarker;
    watch_ = std::make_shared<CrawlWatch>();
    pc::Machine::get().addObserver(watch_);
  }
  ~Crawl() override { deinitfont(); }

  void files(const std::optional<std::string>& font, const std::string& story) {
    if (font) dir_.write("FONTS/BASIC9.FNT", *font);
    dir_.write("MISC/stryline", story);
  }
  // The frame expected after the two lines "A" and "AA" have crawled in (18 steps).
  Frame twoLines() const {
    Frame f{};
    for (unsigned i = 0; i < 64000; ++i) {
      const unsigned row = i / 320, col = i % 320;
      if (row < 50 || row > 149)
        f[i] = kMarker;  // row 150 took row 151's marker last
      else if (row >= 133)
        f[i] = kMarker;  // each row drawn after the first stood on row 151's
      if (row >= 132 && row <= 140 && col < 2) f[i] = static_cast<unsigned char>(100 + 2 * (row - 132) + col);
      if (row >= 141 && row <= 149 && col < 4) f[i] = static_cast<unsigned char>(100 + 2 * (row - 141) + col % 2);
    }
    return f;
  }

  TempDir dir_;
  UseDataDir use_;
  unsigned char* frame_ = nullptr;
  std::shared_ptr<CrawlWatch> watch_;
};

}  // namespace

// The machine hears of each line of the story once, as the program takes it up to crawl it: the
// CR dropped, a line longer than a crawl line whole, a last line without its end; the font,
// read as binary, tells nothing.
TEST_F(Crawl, TheMachineIsToldOfEachStoryLineAsItsCrawlBegins) {
  const std::string hundred(100, 'A');
  files(fontBytes(9, kTestGlyphs), "A\r\n\n" + hundred + "\nAA");
  dointro();
  const std::vector<std::pair<std::string, unsigned>> expected = {
      {"A\n", 0}, {"\n", 54}, {hundred + "\n", 108}, {"AA", 216}};  // 6 x 9 retraces a crawl line
  EXPECT_EQ(watch_->told, expected);
  EXPECT_EQ(watch_->retraces, 270u);
}

TEST_F(Crawl, TwoLinesTakeEighteenStepsAndStandInRows132To149) {
  files(fontBytes(9, kTestGlyphs), "A\nAA\n");
  watch_->onRetrace = [](const pc::Machine& m, unsigned n) {
    const auto row149 = [&](unsigned col) { return m.frame()[149 * 320 + col]; };
    if (n == 6) {
      EXPECT_EQ(row149(0), 0) << "nothing is drawn before the sixth wait";
    }
    if (n == 7) {
      EXPECT_EQ(row149(0), 100) << "the first row is drawn after the sixth wait";
    }
    if (n == 13) {
      EXPECT_EQ(row149(0), 102);
    }
  };
  dointro();
  EXPECT_EQ(watch_->retraces, 108u);
  EXPECT_EQ(watch_->retracesAtModeSet, 108u);
  EXPECT_EQ(watch_->modes, std::vector<std::uint8_t>{0x13});
  ASSERT_TRUE(watch_->beforeModeSet);
  EXPECT_TRUE(*watch_->beforeModeSet == twoLines());
  EXPECT_FALSE(watch_->outsideWritten);
  EXPECT_EQ(pc::Machine::get().mode(), 0x13);
  EXPECT_EQ(frame_[141 * 320], 0);  // the closing mode set cleared the screen
}

TEST_F(Crawl, DosTextAndAnUnterminatedLastLineGiveTheSameTwoLines) {
  const char* stories[] = {
      "A\nAA",        // the last line has no line end: crawled all the same
      "A\r\nAA\r\n",  // CR LF
      "A\r\nA\rA\r\n\x1A"
      "AAA\n",  // a lone CR is dropped, 1Ah ends the story
      "A\nAA\x1A",
  };
  for (const char* story : stories) {
    SCOPED_TRACE(::testing::PrintToString(std::string(story)));
    freshMachine();
    setvideomode(0x13);
    for (unsigned i = 0; i < 64000; ++i)
      if (i / 320 < 50 || i / 320 > 150) frame_[i] = kMarker;
    auto watch = std::make_shared<CrawlWatch>();
    pc::Machine::get().addObserver(watch);
    files(fontBytes(9, kTestGlyphs), story);
    dointro();
    EXPECT_EQ(watch->retraces, 108u);
    ASSERT_TRUE(watch->beforeModeSet);
    EXPECT_TRUE(*watch->beforeModeSet == twoLines());
  }
}

TEST_F(Crawl, TheLineFeedIsDrawnThroughTheFont) {
  std::vector<Glyph> glyphs = kTestGlyphs;
  glyphs.push_back({'\n', 1, std::vector<unsigned char>(9, 50)});
  files(fontBytes(9, glyphs), "A\n");
  dointro();
  ASSERT_TRUE(watch_->beforeModeSet);
  for (unsigned row = 141; row <= 149; ++row) {
    EXPECT_EQ((*watch_->beforeModeSet)[row * 320 + 1], 100 + 2 * (row - 141) + 1);
    EXPECT_EQ((*watch_->beforeModeSet)[row * 320 + 2], 50);
    EXPECT_EQ((*watch_->beforeModeSet)[row * 320 + 3], row == 141 ? 0 : kMarker);
  }
}

TEST_F(Crawl, ALongLineCrawlsInPiecesOf79Characters) {
  files(fontBytes(1, {{'x', 1, {5}}}), std::string(99, 'x') + "\n");
  dointro();
  EXPECT_EQ(watch_->retraces, 12u);  // two crawl lines of one pixel row each
  ASSERT_TRUE(watch_->beforeModeSet);
  const Frame& f = *watch_->beforeModeSet;
  const auto inked = [&](unsigned row) {
    unsigned n = 0;
    while (n < 320 && f[row * 320 + n] == 5) ++n;
    return n;
  };
  EXPECT_EQ(inked(148), 79u);
  EXPECT_EQ(inked(149), 20u);  // and the line feed, which has no glyph
  EXPECT_EQ(f[149 * 320 + 20], kMarker);
}

TEST_F(Crawl, AnEmptyStoryEndsAtOnce) {
  files(fontBytes(9, kTestGlyphs), "");
  dointro();
  EXPECT_EQ(watch_->retraces, 0u);
  EXPECT_EQ(watch_->modes, std::vector<std::uint8_t>{0x13});
  EXPECT_EQ(std::count(watch_->beforeModeSet->begin(), watch_->beforeModeSet->end(), kMarker), 64000 - 101 * 320);
  EXPECT_EQ(std::count(watch_->beforeModeSet->begin(), watch_->beforeModeSet->end(), 0), 101 * 320);
}

TEST_F(Crawl, WithoutAFontNothingIsDrawnAndNoFrameWaitedFor) {
  // No font file, and a font of height 0 (which loads, with no glyphs).
  for (const std::optional<std::string>& font :
       {std::optional<std::string>(), std::optional<std::string>(std::string(1, '\0'))}) {
    files(font, "A\nAA\n");
    Frame before;
    std::copy(frame_, frame_ + 64000, before.begin());
    watch_->beforeModeSet.reset();
    dointro();
    EXPECT_EQ(watch_->retraces, 0u);
    ASSERT_TRUE(watch_->beforeModeSet);
    EXPECT_TRUE(*watch_->beforeModeSet == before);
  }
}

TEST_F(Crawl, AReadErrorEndsTheStory) {
  // A story longer than the stream's buffer; after the first frame its file turns into one
  // whose every read fails (a directory put in its place), as a failing disk would.
  std::string story;
  for (int i = 0; i < 400; ++i) story += std::string(70, 'x') + "\n";
  files(fontBytes(1, {{'x', 1, {5}}}), story);
  const auto storyPath = std::filesystem::canonical(dir_.path() / "MISC/stryline");
  const int directory = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  watch_->onRetrace = [&](const pc::Machine&, unsigned n) {
    if (n == 1) {
      bool found = false;
      for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == storyPath) {
          ASSERT_GE(::dup2(directory, std::stoi(entry.path().filename().string())), 0);
          found = true;
        }
      }
      ASSERT_TRUE(found);
    }
    if (n > 400 * 6) throw std::runtime_error("the crawl went on past the story's end");
  };
  dointro();
  ::close(directory);
  EXPECT_GT(watch_->retraces, 6u);            // what the stream had buffered was crawled
  EXPECT_LT(watch_->retraces, 400u * 6 / 2);  // and then the crawl stopped
  EXPECT_EQ(watch_->modes, std::vector<std::uint8_t>{0x13});
}
