// The screen renderer: mode 13h and the text screen as the monitor shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "h/video.h"
#include "display/screen.h"
#include "hardware/screenwatch.h"
#include "support.h"

using testing_support::freshMachine;

void pc_main();

namespace {

using Rgb8 = std::array<std::uint8_t, 3>;

Rgb8 pixel(const pc::Picture& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// The nine pixels of one scan line of a text cell, as '#' (foreground) and '.' (anything else).
std::string cellLine(const pc::Picture& image, int column, int row, int line, Rgb8 fg) {
  std::string s;
  for (int x = 0; x < pc::kCellWidth; ++x)
    s += pixel(image, column * pc::kCellWidth + x, row * pc::kCellHeight + line) == fg ? '#' : '.';
  return s;
}

void putCell(int column, int row, std::uint8_t code, std::uint8_t attribute) {
  auto* cells = static_cast<std::uint8_t*>(dosptr(0xB8000));
  cells[(row * 80 + column) * 2] = code;
  cells[(row * 80 + column) * 2 + 1] = attribute;
}

void passRetraces(pc::Machine& m, std::uint64_t n) {
  const std::uint64_t target = m.retraceNumber() + n;
  while (m.retraceNumber() < target) inp(0x3DA);
}

constexpr Rgb8 kGrey = {170, 170, 170}, kBlack = {0, 0, 0};

}  // namespace

TEST(Screen, DacComponentsScaleToEightBits) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 4}, {21, 85}, {32, 130}, {42, 170}, {63, 255}};
  for (const auto& [six, eight] : cases) EXPECT_EQ(pc::dacTo8(six), eight) << six;
}

TEST(Screen, GraphicsModeShowsTheFrameThroughTheDac) {
  pc::Machine& m = freshMachine();
  setvideomode(0x13);
  auto* frame = static_cast<std::uint8_t*>(dosptr(0xA0000));
  frame[0] = 40;
  frame[199 * 320 + 319] = 15;
  setpal(40, 63, 32, 1);
  pc::Picture image;
  pc::renderScreen(m, image);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  ASSERT_EQ(image.pixels.size(), 320u * 200 * 3);
  EXPECT_EQ(pixel(image, 0, 0), (Rgb8{255, 130, 4}));
  EXPECT_EQ(pixel(image, 319, 199), (Rgb8{255, 255, 255}));  // default palette: white
  EXPECT_EQ(pixel(image, 1, 0), kBlack);
}

TEST(Screen, TextCellsDrawTheFontGlyphWithANinthColumn) {
  pc::Machine& m = freshMachine();
  putCell(5, 2, 'A', 0x07);
  putCell(6, 2, 0xDB, 0x07);  // full block: a line-drawing code, the 9th column repeats the 8th
  putCell(7, 2, 0xB2, 0x07);  // dark shade: outside C0h-DFh, the 9th column is background
  putCell(8, 2, 0xC4, 0x07);  // horizontal line
  pc::Picture image;
  pc::renderScreen(m, image);
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  EXPECT_EQ(cellLine(image, 5, 2, 9, kGrey), ".######..");  // the crossbar of the A
  EXPECT_EQ(cellLine(image, 5, 2, 1, kGrey), ".........");
  EXPECT_EQ(cellLine(image, 6, 2, 0, kGrey), "#########");
  EXPECT_EQ(cellLine(image, 7, 2, 0, kGrey).substr(8), ".");
  EXPECT_EQ(cellLine(image, 7, 2, 1, kGrey), "#.###.##.");
  EXPECT_EQ(cellLine(image, 8, 2, 7, kGrey), "#########");
  EXPECT_EQ(cellLine(image, 8, 2, 6, kGrey), ".........");
}

TEST(Screen, TextColoursGoThroughTheAttributeMapAndTheDac) {
  pc::Machine& m = freshMachine();
  putCell(10, 10, 0xDB, 0x1E);  // yellow on blue
  putCell(11, 10, ' ', 0x1E);
  pc::Picture image;
  pc::renderScreen(m, image);
  EXPECT_EQ(pixel(image, 10 * 9, 10 * 16), (Rgb8{255, 255, 85}));  // colour 14 is DAC entry 3Eh
  EXPECT_EQ(pixel(image, 11 * 9, 10 * 16), (Rgb8{0, 0, 170}));     // colour 1 is DAC entry 01h
  setpal(0x3E, 10, 20, 30);
  setpal(0x01, 0, 0, 0);
  pc::renderScreen(m, image);
  EXPECT_EQ(pixel(image, 10 * 9 + 8, 10 * 16), (Rgb8{40, 81, 121}));
  EXPECT_EQ(pixel(image, 11 * 9, 10 * 16), kBlack);
}

TEST(Screen, CursorAndBlinkingTextFollowTheRetraceCount) {
  pc::Machine& m = freshMachine();
  dosprintf("ab");             // the cursor moves to column 2 of row 0
  putCell(40, 3, 0xDB, 0x87);  // blinking light grey
  pc::Picture image;
  const auto look = [&] {
    pc::renderScreen(m, image);
    return cellLine(image, 2, 0, 13, kGrey) + cellLine(image, 2, 0, 14, kGrey) + cellLine(image, 2, 0, 12, kGrey) +
           " " + cellLine(image, 40, 3, 0, kGrey);
  };
  const std::string cursorAndBlock = "##################......... #########";
  const std::string blockOnly = "........................... #########";
  const std::string cursorOnly = "##################......... .........";
  const std::string neither = "........................... .........";
  EXPECT_EQ(look(), cursorAndBlock);  // retrace 0
  passRetraces(m, 7);
  EXPECT_EQ(look(), cursorAndBlock);  // retrace 7
  passRetraces(m, 1);
  EXPECT_EQ(look(), blockOnly);  // retrace 8
  passRetraces(m, 8);
  EXPECT_EQ(look(), cursorOnly);  // retrace 16
  passRetraces(m, 8);
  EXPECT_EQ(look(), neither);  // retrace 24
  passRetraces(m, 8);
  EXPECT_EQ(look(), cursorAndBlock);  // retrace 32
}

TEST(Screen, InputsChangeExactlyWhenThePictureCan) {
  pc::Machine& m = freshMachine();
  setvideomode(0x13);
  std::vector<std::uint8_t> before, after;
  pc::screenInputs(m, before);
  auto* frame = static_cast<std::uint8_t*>(dosptr(0xA0000));
  frame[64000] = 9;    // past the visible frame
  passRetraces(m, 8);  // no cursor in graphics mode
  pc::screenInputs(m, after);
  EXPECT_EQ(before, after);
  frame[63999] = 9;
  pc::screenInputs(m, after);
  EXPECT_NE(before, after);
  pc::screenInputs(m, before);
  setpal(200, 1, 1, 1);
  pc::screenInputs(m, after);
  EXPECT_NE(before, after);

  setvideomode(0x03);
  pc::screenInputs(m, before);
  passRetraces(m, 8);  // the cursor blinks
  pc::screenInputs(m, after);
  EXPECT_NE(before, after);
  pc::screenInputs(m, before);
  passRetraces(m, 1);
  pc::screenInputs(m, after);
  EXPECT_EQ(before, after);
}

// Each way of comparing (hardware/screenwatch.h), to the same answers.
class Screen : public testing::TestWithParam<pc::ScreenCompare> {};

INSTANTIATE_TEST_SUITE_P(Compares, Screen,
                         testing::Values(pc::ScreenCompare::InPlace, pc::ScreenCompare::Copied),
                         [](const testing::TestParamInfo<pc::ScreenCompare>& way) {
                           return way.param == pc::ScreenCompare::InPlace ? "InPlace" : "Copied";
                         });

TEST_P(Screen, WatchSeesEveryChangeOfWhatTheScreenShowsAndNothingElse) {
  pc::Machine& m = freshMachine();
  pc::ScreenWatch watch(GetParam());
  EXPECT_TRUE(watch.changed(m));   // nothing seen yet
  EXPECT_FALSE(watch.changed(m));  // the same screen
  putCell(3, 4, 'A', 0x1E);
  EXPECT_TRUE(watch.changed(m));
  EXPECT_FALSE(watch.changed(m));
  // The cursor blinks on the retrace count: after 8 retraces it is hidden.
  for (int i = 0; i < 8; ++i) waitretrace();
  EXPECT_TRUE(watch.changed(m));
  setvideomode(0x13);
  EXPECT_TRUE(watch.changed(m));
  putpixel(10, 10, 0);  // already 0: the picture is the same
  EXPECT_FALSE(watch.changed(m));
  putpixel(10, 10, 5);
  EXPECT_TRUE(watch.changed(m));
  setpal(200, 1, 2, 3);  // a colour no pixel shows still counts: the inputs changed
  EXPECT_TRUE(watch.changed(m));
  EXPECT_FALSE(watch.changed(m));
  putpixel(319, 199, 7);  // the last byte of what it compares, past its last whole block
  EXPECT_TRUE(watch.changed(m));
  EXPECT_FALSE(watch.changed(m));
  putpixel(0, 0, 9);  // changed and changed back between two looks: the same picture
  putpixel(0, 0, 0);
  EXPECT_FALSE(watch.changed(m));
  setvideomode(0x03);  // from the graphics screen back to text
  EXPECT_TRUE(watch.changed(m));
  EXPECT_FALSE(watch.changed(m));
  watch.forget();
  EXPECT_TRUE(watch.changed(m));
}

// The machine's answers through the whole opening, at every retrace and key wait, as it looks
// for the recorders: the same whichever way it compares, and some of each.
TEST(Screen, WatchTheMachineAnswersTheSameEachWayThroughTheWholeOpening) {
  struct Answers : pc::Observer {
    void retrace(const pc::Machine&, bool newScreen) override { said.push_back(newScreen ? 'n' : '-'); }
    void keyWait(const pc::Machine&, bool newScreen) override { said.push_back(newScreen ? 'K' : 'k'); }
    std::string said;
  };
  std::string said[2];
  const pc::ScreenCompare ways[2] = {pc::ScreenCompare::InPlace, pc::ScreenCompare::Copied};
  testing_support::UseDataDir useData(QUORVANE_SOURCE_DATA_DIR);
  for (int i = 0; i < 2; ++i) {
    pc::Machine& m = freshMachine();
    pc::ScreenCompareChoice::set(m, ways[i]);
    auto answers = std::make_shared<Answers>();
    m.addObserver(answers);
    pc_main();
    m.shutdown();
    said[i] = answers->said;
  }
  pc::ScreenCompareChoice::set(freshMachine(), pc::kBuildScreenCompare);
  EXPECT_EQ(said[0], said[1]);
  EXPECT_NE(said[0].find('n'), std::string::npos);
  EXPECT_NE(said[0].find('-'), std::string::npos);
  EXPECT_NE(said[0].find('k'), std::string::npos);  // the title's key wait: its screen shown already
}

TEST(Screen, WatchSameBytesFindsADifferenceAnywhere) {
  // Sizes around the compare's blocks of 64 bytes and words of 8; one byte changed at each place.
  for (const std::size_t size : {0, 1, 7, 8, 9, 63, 64, 65, 127, 128, 200}) {
    std::vector<std::uint8_t> a(size), b;
    for (std::size_t i = 0; i < size; ++i) a[i] = static_cast<std::uint8_t>(i * 37 + 11);
    b = a;
    EXPECT_TRUE(pc::sameBytes(a.data(), b.data(), size)) << "size " << size;
    for (std::size_t at = 0; at < size; ++at) {
      b[at] ^= 0x80;
      EXPECT_FALSE(pc::sameBytes(a.data(), b.data(), size)) << "size " << size << ", byte " << at;
      b[at] = a[at];
    }
  }
}

TEST(Screen, TheIndexedPictureIsTheSamePicture) {
  pc::Machine& m = freshMachine();
  putCell(0, 0, 0xC4, 0x9E);  // a blinking line-drawing character
  putCell(5, 2, 'x', 0x4F);
  for (int code = 0; code < 256; ++code) putCell(code % 80, 4 + code / 80, code, (code * 7) & 0x7F);  // every glyph
  dosprintf("text\n");  // the cursor under row 1
  for (int round = 0; round < 2; ++round) {
    for (int retraces : {0, 8, 16}) {
      for (int i = 0; i < retraces; ++i) waitretrace();
      pc::Picture rgb;
      pc::Picture indexed;
      pc::renderScreen(m, rgb);
      pc::renderScreenIndexed(m, indexed);
      ASSERT_EQ(indexed.width, rgb.width);
      ASSERT_EQ(indexed.height, rgb.height);
      ASSERT_EQ(indexed.pixels.size(), static_cast<std::size_t>(rgb.width) * rgb.height);
      for (std::size_t i = 0; i < indexed.pixels.size(); ++i) {
        const pc::Rgb8 c = indexed.palette.at(indexed.pixels[i]);
        ASSERT_EQ((Rgb8{c.r, c.g, c.b}), (Rgb8{rgb.pixels[i * 3], rgb.pixels[i * 3 + 1], rgb.pixels[i * 3 + 2]}))
            << "mode " << int(m.mode()) << ", pixel " << i;
      }
    }
    setvideomode(0x13);
    putpixel(3, 3, 200);
    setpal(200, 63, 1, 30);
  }
}

namespace {

// A backend that writes down what the machine tells it, whether the screen is new, at each wait
// ('W' new, 'w' not), present ('P', 'p') and the program's end ('E', 'e'); its waits meet the
// retraces `met` gives for those asked for (a late wait), else the one asked for.
class ToldBackend : public pc::Backend {
 public:
  ToldBackend(std::string& log, std::map<std::uint64_t, std::uint64_t> met) : log_(log), met_(std::move(met)) {}
  std::uint64_t waitForRetrace(pc::Machine&, std::uint64_t retrace, bool newScreen) override {
    log_ += newScreen ? 'W' : 'w';
    const auto late = met_.find(retrace);
    return late == met_.end() ? retrace : late->second;
  }
  void present(const pc::Machine&, bool newScreen) override { log_ += newScreen ? 'P' : 'p'; }
  void waitForKey(pc::Machine& machine) override { machine.pressKey(pc::kEnterKey); }
  void programEnded(pc::Machine&, int, bool newScreen) override { log_ += newScreen ? 'E' : 'e'; }

 private:
  std::string& log_;
  std::map<std::uint64_t, std::uint64_t> met_;
};

// And an observer, at each retrace ('R', 'r') and key wait ('K', 'k').
struct ToldObserver : pc::Observer {
  explicit ToldObserver(std::string& log) : log_(log) {}
  void retrace(const pc::Machine&, bool newScreen) override { log_ += newScreen ? 'R' : 'r'; }
  void keyWait(const pc::Machine&, bool newScreen) override { log_ += newScreen ? 'K' : 'k'; }
  std::string& log_;
};

}  // namespace

// The machine decides once a retrace whether the screen is new, and the backend's wait and
// present and the observers hear the same answer: the first screen is new; the same one is not;
// a wait that met a later retrace than it asked for is looked at again (the cursor hidden from
// retrace 8 on); a screen that a key wait found new is new at the next retrace, for a backend
// that was not shown it and a recorder of retraces alone; the end tells of a screen written
// after the last retrace.
TEST(Screen, MachineTellsTheBackendAndTheObserversOnceWhetherTheScreenIsNew) {
  std::string log;
  pc::Machine& m = pc::Machine::get();
  m.powerOn(std::make_unique<ToldBackend>(log, std::map<std::uint64_t, std::uint64_t>{{3, 9}}));
  m.addObserver(std::make_shared<ToldObserver>(log));
  auto* text = static_cast<std::uint8_t*>(m.linear(pc::kTextAddress));
  for (int i = 0; i < 3; ++i) waitretrace();
  ++*text;
  EXPECT_EQ(m.getch(), '\r');
  waitretrace();
  ++*text;
  m.shutdown();
  EXPECT_EQ(log, "WPR" "wpr" "wPR" "K" "WPR" "E");
  freshMachine();
}
