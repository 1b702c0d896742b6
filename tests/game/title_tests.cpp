// The title screen on the headless clock, frame by frame against a model of the scene, and its
// fatal errors in the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SOURCE/banner.h"
#include "SOURCE/intro.h"
#include "h/video.h"
#include "hardware/vga.h"
#include "support.h"
#include "tools/pcx/pcxfile.h"

using testing_support::runProgram;
using testing_support::TempDir;
using testing_support::UseDataDir;

void pc_main();

namespace {

constexpr std::uint8_t kRow1Colour = 77;

// A picture in which every row differs from its neighbours, row 1 is all one colour, and
// colours 157-175 and 255 are used.
pcxtool::Picture titlePicture(const std::function<pcxtool::Rgb(int)>& colour) {
  pcxtool::Picture p;
  p.width = 320;
  p.height = 200;
  p.pixels.resize(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      p.pixels[static_cast<std::size_t>(y * 320 + x)] =
          y == 1 ? kRow1Colour : static_cast<std::uint8_t>((x / 8 + y * 37 + (x * y) % 5) % 256);
  for (int i = 0; i < 256; ++i) p.palette[static_cast<std::size_t>(i)] = colour(i);
  return p;
}

pcxtool::Rgb ordinary(int i) {
  return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>((i * 5) % 256)};
}

pc::Rgb6 sixBit(const pcxtool::Rgb& c) {
  return {static_cast<std::uint8_t>(c[0] >> 2), static_cast<std::uint8_t>(c[1] >> 2),
          static_cast<std::uint8_t>(c[2] >> 2)};
}

struct Seen {
  std::vector<std::uint8_t> frame;
  pc::Palette dac;
};

}  // namespace

// Every frame of the scene: the unrolling, the picture with its held colours, colour 255
// rising to white, colours 157-175 rising to their own; 192 retrace waits in all.
TEST(Title, ScreenFrameByFrame) {
  struct Case {
    const char* name;
    std::function<pcxtool::Rgb(int)> colour;
  } cases[] = {
      // Colours 157-175 white and colour 255 pure red in the file.
      {"white held colours",
       [](int i) -> pcxtool::Rgb {
         if (i >= 157 && i <= 175) return {255, 255, 255};
         if (i == 255) return {252, 0, 0};
         return ordinary(i);
       }},
      // Held colours with targets of every size: each component stops at its own.
      {"mixed held colours",
       [](int i) -> pcxtool::Rgb {
         if (i >= 157 && i <= 175) return {static_cast<std::uint8_t>((i - 157) * 13), 200, 7};
         return ordinary(i);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pcxtool::Picture picture = titlePicture(c.colour);
    TempDir dir;
    dir.write("graphics/title.pcx", [&] {
      const auto bytes = pcxtool::encodePcx(picture);
      return std::string(bytes.begin(), bytes.end());
    }());
    UseDataDir use(dir.path());

    pc::Machine& m = testing_support::freshMachine();
    setvideomode(0x13);
    std::vector<Seen> seen;
    testing_support::onRetrace([&](const pc::Machine& mm) {
      seen.push_back({std::vector<std::uint8_t>(mm.frame().begin(), mm.frame().end()), mm.dac().entries()});
    });
    loadtitlescreen();
    ASSERT_EQ(seen.size(), 192u);
    EXPECT_EQ(m.counters().retraces, 192u);

    pc::Palette file;
    for (int i = 0; i < 256; ++i)
      file[static_cast<std::size_t>(i)] = sixBit(picture.palette[static_cast<std::size_t>(i)]);

    // Frames 1-64: the frame before each step of the unrolling; colour 255 black.
    std::vector<std::uint8_t> model(64000, 0);
    for (unsigned k = 1; k <= 64; ++k) {
      ASSERT_EQ(seen[k - 1].frame, model) << "frame " << k;
      pc::Palette expected = file;
      expected[255] = {0, 0, 0};
      ASSERT_EQ(seen[k - 1].dac, expected) << "frame " << k;
      const unsigned L = 65 - k;  // rows 0 to L take the picture's row L
      for (unsigned y = 0; y <= L; ++y) std::copy_n(picture.pixels.begin() + L * 320, 320, model.begin() + y * 320);
    }
    // The frame the last step leaves is never waited on (the whole picture is drawn over it
    // first): TitleScreenDeathTest below stops the program there to see it.

    // Frames 65-128: the whole picture, colours 157-175 black; colour 255 shows the file's
    // value for one frame, then 0, 1, ..., 62 grey.
    for (unsigned v = 0; v < 64; ++v) {
      const Seen& s = seen[64 + v];
      ASSERT_EQ(s.frame, picture.pixels) << "frame " << 65 + v;
      pc::Palette expected = file;
      for (int i = 157; i <= 175; ++i) expected[static_cast<std::size_t>(i)] = {0, 0, 0};
      if (v > 0)
        expected[255] = {static_cast<std::uint8_t>(v - 1), static_cast<std::uint8_t>(v - 1),
                         static_cast<std::uint8_t>(v - 1)};
      ASSERT_EQ(s.dac, expected) << "frame " << 65 + v;
    }
    // Frames 129-192: colour 255 white; colours 157-175 at the smaller of their own and j - 1.
    const auto rising = [&](unsigned steps) {
      pc::Palette expected = file;
      expected[255] = {63, 63, 63};
      for (int i = 157; i <= 175; ++i)
        for (int comp = 0; comp < 3; ++comp)
          expected[static_cast<std::size_t>(i)][static_cast<std::size_t>(comp)] = static_cast<std::uint8_t>(
              std::min<unsigned>(file[static_cast<std::size_t>(i)][static_cast<std::size_t>(comp)], steps));
      return expected;
    };
    for (unsigned j = 1; j <= 64; ++j) {
      const Seen& s = seen[128 + j - 1];
      ASSERT_EQ(s.frame, picture.pixels) << "frame " << 128 + j;
      ASSERT_EQ(s.dac, rising(j - 1)) << "frame " << 128 + j;
    }
    // At the end: the picture, its palette, and colour 255 white whatever the file says.
    EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), m.frame().begin()));
    pc::Palette end = file;
    end[255] = {63, 63, 63};
    EXPECT_EQ(m.dac().entries(), end);
  }
}

namespace {

// At retrace 64, the last of the unrolling, takes the picture away, so that the palette's next
// read stops the program just after the last step; at the end of the run reports on standard
// error what rows 0 to 64 of the frame then held. (The text-mode switch of the fatal error
// leaves the graphics memory as it was.)
class UnrollEnd : public pc::Observer {
 public:
  UnrollEnd(std::filesystem::path file, std::vector<std::uint8_t> picture)
      : file_(std::move(file)), picture_(std::move(picture)) {}
  void retrace(const pc::Machine& machine, bool) override {
    if (machine.counters().retraces == 64) std::filesystem::remove(file_);
  }
  void finish(const pc::Machine& machine) override {
    const auto frame = machine.frame();
    const bool top = std::all_of(frame.begin(), frame.begin() + 640, [](auto v) { return v == kRow1Colour; });
    const bool own = std::equal(frame.begin() + 640, frame.begin() + 65 * 320, picture_.begin() + 640);
    const bool rest = std::all_of(frame.begin() + 65 * 320, frame.end(), [](auto v) { return v == 0; });
    std::fprintf(stderr, "rows 0-1 row 1: %s; rows 2-64 own: %s; rows 65-199 zero: %s\n", top ? "yes" : "no",
                 own ? "yes" : "no", rest ? "yes" : "no");
  }

 private:
  std::filesystem::path file_;
  std::vector<std::uint8_t> picture_;
};

}  // namespace

TEST(TitleDeathTest, ScreenAfterTheUnrollingRowsZeroAndOneShowRowOne) {
  const pcxtool::Picture picture = titlePicture(ordinary);
  TempDir dir;
  const auto bytes = pcxtool::encodePcx(picture);
  const auto file = dir.write("graphics/title.pcx", std::string(bytes.begin(), bytes.end()));
  UseDataDir use(dir.path());
  const auto scene = [&] {
    testing_support::freshMachine();
    pc::Machine::get().addObserver(std::make_shared<UnrollEnd>(file, picture.pixels));
    setvideomode(0x13);
    loadtitlescreen();
  };
  EXPECT_EXIT(scene(), testing::ExitedWithCode(1), "rows 0-1 row 1: yes; rows 2-64 own: yes; rows 65-199 zero: yes");
}

namespace {

// Keeps the screen as the key wait finds it: the finished title.
class AtKeyWait : public pc::Observer {
 public:
  void retrace(const pc::Machine&, bool) override {}
  void keyWait(const pc::Machine& machine, bool) override {
    frame.assign(machine.frame().begin(), machine.frame().end());
    dac = machine.dac().entries();
    ++waits;
  }
  std::vector<std::uint8_t> frame;
  pc::Palette dac{};
  int waits = 0;
};

}  // namespace

// The whole opening with our data: the key wait finds the title as docs/title.png shows it
// (the DAC's 6-bit values as every picture of the screen gives them), colour 255 white.
TEST(Title, ScreenOurTitleEndsAsTheReadmeShowsIt) {
  UseDataDir use(QUORVANE_SOURCE_DATA_DIR);
  testing_support::freshMachine();
  const auto seen = std::make_shared<AtKeyWait>();
  pc::Machine::get().addObserver(seen);
  pc_main();
  ASSERT_EQ(seen->waits, 1);
  const auto png = testing_support::readPng(std::filesystem::path(QUORVANE_SOURCE_DATA_DIR) / "../docs/title.png");
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 200);
  EXPECT_EQ(png.pixels, seen->frame);
  ASSERT_EQ(png.palette.size(), 256u);
  for (std::size_t i = 0; i < 256; ++i)
    EXPECT_EQ(png.palette[i], (std::array<std::uint8_t, 3>{pc::dacTo8(seen->dac[i][0]), pc::dacTo8(seen->dac[i][1]),
                                                           pc::dacTo8(seen->dac[i][2])}))
        << "entry " << i;
  EXPECT_EQ(seen->dac[255], (pc::Rgb6{63, 63, 63}));
}

namespace {

// A data directory with the program's own data files, less the title picture.
void copyDataWithoutTitle(const std::filesystem::path& to) {
  const std::filesystem::path from = QUORVANE_SOURCE_DATA_DIR;
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  std::filesystem::remove(to / "graphics" / "title.pcx");
}

}  // namespace

TEST(Title, ProgramAMissingTitlePictureStopsTheRunAtTheTitle) {
  TempDir dir;
  copyDataWithoutTitle(dir.path() / "data");
  const auto run = runProgram({"--headless", "--data", (dir.path() / "data").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, BANNER "loadpcxpix();\nError: Could not open graphics\\title.pcx for read\n");
  EXPECT_EQ(run.err, "quorvane: the data folder read was " + (dir.path() / "data").string() + " (named by --data)\n");
}

#ifdef QUORVANE_FAILMALLOC
TEST(Title, ProgramNoMemoryForTheTitlePictureStopsTheRun) {
  ::setenv("LD_PRELOAD", QUORVANE_FAILMALLOC, 1);
  ::setenv("QUORVANE_FAIL_MALLOC_SIZE", "64000", 1);
  const auto run = runProgram({"--headless"});
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("QUORVANE_FAIL_MALLOC_SIZE");
  EXPECT_EQ(run.status, 1);
  const std::string message = "Error allocating memory: loadtitlescreen();\n";
  ASSERT_GE(run.out.size(), message.size()) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message);
  EXPECT_EQ(run.err, "");
}
#endif
