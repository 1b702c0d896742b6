// Text drawn from the loaded font into mode 13h's frame: rows of glyphs edge to edge, whole
// cells, codes without glyphs, rows below a glyph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "h/font.h"
#include "h/video.h"
#include "support.h"

using testing_support::freshMachine;
using testing_support::TempDir;
using testing_support::UseDataDir;

using testing_support::fontBytes;

namespace {

// A fresh machine in mode 13h whose frame starts filled with 0xEE, which no test glyph holds,
// with no font and a data directory of its own.
class Text : public ::testing::Test {
 protected:
  // The loaded font outlives a test, so it is dropped here before the machine is set up.
  Text() : use_(dir_.path()) {
    deinitfont();
    freshMachine();
    setvideomode(0x13);
    frame_ = static_cast<unsigned char*>(dosptr(0xA0000));
    // The fill follows the mode set, which clears the frame and would wipe the marker value.
    for (int i = 0; i < 64000; ++i) frame_[i] = 0xEE;
  }
  ~Text() override { deinitfont(); }
  // Stores the bytes as a font file in the test's own directory and loads it by its DOS path; the
  // tests take a result of 0 as success.
  int load(const std::string& bytes) {
    dir_.write("FONTS/test.fnt", bytes);
    return loadfont("FONTS\\test.fnt");
  }
  // The offsets that no longer hold 0xEE.
  std::vector<unsigned> changed() const {
    std::vector<unsigned> offsets;
    // Offsets come out in ascending order, so the tests can compare them with a plain vector. A
    // glyph pixel of value 0xEE would go unnoticed here.
    for (unsigned i = 0; i < 64000; ++i)
      if (frame_[i] != 0xEE) offsets.push_back(i);
    return offsets;
  }

  // The directory must be declared before use_, which is built from its path; in the reverse order
  // of destruction, use_ also ends before the directory goes.
  TempDir dir_;
  UseDataDir use_;
  unsigned char* frame_ = nullptr;
};

// The pixels from, from + 1, ... of one glyph of n pixels.
std::vector<unsigned char> counting(unsigned n, unsigned char from) {
  std::vector<unsigned char> v(n);
  for (unsigned i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(from + i);
  return v;
}

}  // namespace

TEST_F(Text, ARowOfTwoGlyphsSitsEdgeToEdge) {
  // '1' is 3 wide, '2' is 4 wide; pixel values tell glyph, row and column apart.
  std::vector<unsigned char> one, two;
  // Row r, column k holds 10 + r * 10 + k, so the bottom row is 30, 31, 32; the same row of '2' is
  // 130 to 133.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) one.push_back(static_cast<unsigned char>(10 + r * 10 + k));
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) two.push_back(static_cast<unsigned char>(110 + r * 10 + k));
  ASSERT_EQ(load(fontBytes(3, {{'1', 3, one}, {'2', 4, two}})), 0);

  // The third argument picks the row within the glyphs: row 0 lands on screen row 150, 3 + 4 = 7
  // pixels wide.
  flputsrow(0, 150, 0, reinterpret_cast<const unsigned char*>("12"));
  std::vector<unsigned> expected;
  for (unsigned k = 0; k < 7; ++k) expected.push_back(150 * 320 + k);
  EXPECT_EQ(changed(), expected);
  EXPECT_EQ(std::vector<unsigned char>(frame_ + 150 * 320, frame_ + 150 * 320 + 7),
            (std::vector<unsigned char>{10, 11, 12, 110, 111, 112, 113}));

  flputsrow(5, 20, 2, reinterpret_cast<const unsigned char*>("21"));  // the bottom row
  EXPECT_EQ(std::vector<unsigned char>(frame_ + 20 * 320 + 5, frame_ + 20 * 320 + 12),
            (std::vector<unsigned char>{130, 131, 132, 133, 30, 31, 32}));

  // The result is the glyph's width, the distance to the next one; the fifth byte must keep the
  // fill.
  EXPECT_EQ(flputchrow(0, 0, 1, '2'), 4u);
  EXPECT_EQ(std::vector<unsigned char>(frame_, frame_ + 5), (std::vector<unsigned char>{120, 121, 122, 123, 0xEE}));

  // Whole glyphs take screen rows 50 to 52, clear of the earlier draws, and the eighth byte of
  // each row checks that nothing runs over on the right.
  flputs(100, 50, reinterpret_cast<const unsigned char*>("12"));
  for (unsigned r = 0; r < 3; ++r)
    EXPECT_EQ(
        std::vector<unsigned char>(frame_ + (50 + r) * 320 + 100, frame_ + (50 + r) * 320 + 108),
        (std::vector<unsigned char>{static_cast<unsigned char>(10 + r * 10), static_cast<unsigned char>(11 + r * 10),
                                    static_cast<unsigned char>(12 + r * 10), static_cast<unsigned char>(110 + r * 10),
                                    static_cast<unsigned char>(111 + r * 10), static_cast<unsigned char>(112 + r * 10),
                                    static_cast<unsigned char>(113 + r * 10), 0xEE}))
        << r;
}

TEST_F(Text, AGlyphPaintsItsWholeCellValueZeroIncluded) {
  // Two columns by nine rows make 18 pixels. Index 17 is row 8, column 1, which drawing at (318,
  // 3) puts at (319, 11), the last column of the screen.
  std::vector<unsigned char> pixels(18, 0);
  pixels[0] = 7;
  pixels[17] = 8;
  ASSERT_EQ(load(fontBytes(9, {{'A', 2, pixels}})), 0);
  EXPECT_EQ(flputch(318, 3, 'A'), 2u);
  std::vector<unsigned> expected;
  for (unsigned r = 0; r < 9; ++r)
    for (unsigned k = 0; k < 2; ++k) expected.push_back((3 + r) * 320 + 318 + k);
  // All 18 offsets must have changed, though 16 of the pixels are 0: zero is painted, not treated
  // as transparent.
  EXPECT_EQ(changed(), expected);
  EXPECT_EQ(frame_[3 * 320 + 318], 7);
  EXPECT_EQ(frame_[11 * 320 + 319], 8);
  EXPECT_EQ(frame_[4 * 320 + 318], 0);
}

TEST_F(Text, CodesWithoutGlyphsDrawNothingAndTakeNoRoom) {
  ASSERT_EQ(load(fontBytes(2, {{'a', 1, {1, 2}}})), 0);
  const auto* empty = reinterpret_cast<const unsigned char*>("");
  // Line feed and carriage return are in the list because they get no special handling: without a
  // glyph they move nothing.
  const auto* unknown = reinterpret_cast<const unsigned char*>("\n\r xyz\x01\xff");
  flputs(0, 0, empty);
  flputsrow(0, 0, 0, empty);
  flputs(0, 0, unknown);
  flputsrow(0, 0, 1, unknown);
  EXPECT_EQ(flputch(0, 0, 'b'), 0u);
  EXPECT_EQ(flputchrow(0, 0, 0, 'b'), 0u);
  // One check covers all six calls above, since none of them may touch the frame.
  EXPECT_TRUE(changed().empty());

  // Only the two 'a' glyphs count, each one pixel wide, so they land at x = 0 and x = 1.
  flputsrow(0, 9, 0, reinterpret_cast<const unsigned char*>("x\na?a"));  // a, a side by side
  EXPECT_EQ(changed(), (std::vector<unsigned>{9 * 320, 9 * 320 + 1}));
}

TEST_F(Text, ARowBelowTheGlyphDrawsNothingButStillAdvances) {
  ASSERT_EQ(load(fontBytes(2, {{'a', 3, counting(6, 1)}})), 0);
  // The glyph has rows 0 and 1, so row 2 is the first below it, and 255 is far below; both still
  // return the width of 3.
  EXPECT_EQ(flputchrow(0, 0, 2, 'a'), 3u);
  EXPECT_EQ(flputchrow(0, 0, 255, 'a'), 3u);
  flputsrow(0, 0, 2, reinterpret_cast<const unsigned char*>("aaa"));
  EXPECT_TRUE(changed().empty());
}

TEST_F(Text, NothingIsDrawnWithoutAFont) {
  flputs(0, 0, reinterpret_cast<const unsigned char*>("Hello"));
  flputsrow(0, 0, 0, reinterpret_cast<const unsigned char*>("Hello"));
  // With no font loaded each code counts as one without a glyph, so the width is 0.
  EXPECT_EQ(flputch(0, 0, 'H'), 0u);
  EXPECT_TRUE(changed().empty());
}
