// The font file and the glyph table it loads (text drawn from it: text_tests.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "h/font.h"
#include "h/video.h"
#include "hardware/machine.h"
#include "support.h"

using testing_support::freshMachine;
using testing_support::TempDir;
using testing_support::UseDataDir;

using testing_support::fontBytes;
using testing_support::Glyph;

namespace {

std::vector<unsigned char> counting(unsigned n, unsigned char from = 0) {
  std::vector<unsigned char> v(n);
  for (unsigned i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(from + i);
  return v;
}

std::vector<unsigned char> slot(unsigned char code) {
  const FontStruct& s = FONTDATA[code];
  if (s.data == nullptr) return {};
  return {s.data, s.data + s.xsize * ysize};
}

// The codes whose slots hold a glyph.
std::vector<int> filledSlots() {
  std::vector<int> codes;
  for (int c = 0; c < 256; ++c) {
    if (FONTDATA[c].data != nullptr)
      codes.push_back(c);
    else
      EXPECT_EQ(FONTDATA[c].xsize, 0) << c;  // an empty slot has no width either
  }
  return codes;
}

// Each test starts with no font and a data directory of its own.
class Font : public ::testing::Test {
 protected:
  Font() : use_(dir_.path()) { deinitfont(); }
  ~Font() override { deinitfont(); }
  int load(const std::string& bytes) {
    dir_.write("FONTS/test.fnt", bytes);
    return loadfont("FONTS\\test.fnt");
  }

  TempDir dir_;
  UseDataDir use_;
};

}  // namespace

TEST_F(Font, OneGlyphFillsItsSlotAndNoOther) {
  ASSERT_EQ(load(fontBytes(9, {{65, 2, counting(18)}})), 0);
  EXPECT_EQ(FONT_LOADED, 1);
  EXPECT_EQ(getfontysize(), 9u);
  EXPECT_EQ(filledSlots(), std::vector<int>{65});
  EXPECT_EQ(FONTDATA[65].xsize, 2);
  EXPECT_EQ(slot(65), counting(18));
}

TEST_F(Font, AFileOfOnlyTheHeightLoadsNoGlyphs) {
  ASSERT_EQ(load(std::string(1, '\x07')), 0);
  EXPECT_EQ(getfontysize(), 7u);
  EXPECT_TRUE(filledSlots().empty());
}

TEST_F(Font, AnEmptyFileIsAFontOfHeight255WithoutGlyphs) {
  ASSERT_EQ(load(""), 0);  // the height read past the end is 255, and no code follows
  EXPECT_EQ(FONT_LOADED, 1);
  EXPECT_EQ(getfontysize(), 255u);
  EXPECT_TRUE(filledSlots().empty());
}

TEST_F(Font, AGlyphOfWidthZeroEndsTheLoadWithTwo) {
  ASSERT_EQ(load(fontBytes(3, {{'A', 1, {1, 2, 3}}, {'B', 0, {}}, {'C', 1, {4, 5, 6}}})), 2);
  EXPECT_EQ(filledSlots(), std::vector<int>{'A'});  // the glyphs before it are kept
  EXPECT_EQ(slot('A'), (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_EQ(FONT_LOADED, 0);  // unchanged: no font was loaded before
  EXPECT_EQ(getfontysize(), 0u);

  // A font of height 0 cannot hold a glyph at all.
  ASSERT_EQ(load(fontBytes(0, {{'A', 4, {}}})), 2);
  EXPECT_TRUE(filledSlots().empty());
  EXPECT_EQ(getfontysize(), 0u);
}

TEST_F(Font, AFileCutShortCompletesItsLastGlyphWith255) {
  // Cut inside the pixels of the last record.
  ASSERT_EQ(load(fontBytes(3, {{'a', 2, counting(6, 1)}, {'b', 2, {7, 8, 9, 10}}})), 0);
  EXPECT_EQ(FONT_LOADED, 1);
  EXPECT_EQ(slot('a'), counting(6, 1));
  EXPECT_EQ(slot('b'), (std::vector<unsigned char>{7, 8, 9, 10, 255, 255}));

  // Cut right after a code: the width is 255 too.
  ASSERT_EQ(load(std::string("\x02"
                             "z",
                             2)),
            0);
  EXPECT_EQ(filledSlots(), std::vector<int>{'z'});
  EXPECT_EQ(FONTDATA['z'].xsize, 255);
  EXPECT_EQ(slot('z'), std::vector<unsigned char>(510, 255));
}

TEST_F(Font, ACodeThatComesTwiceKeepsTheLaterGlyph) {
  ASSERT_EQ(load(fontBytes(2, {{'x', 3, counting(6)}, {'y', 1, {9, 9}}, {'x', 1, {5, 6}}})), 0);
  EXPECT_EQ(filledSlots(), (std::vector<int>{'x', 'y'}));
  EXPECT_EQ(FONTDATA['x'].xsize, 1);
  EXPECT_EQ(slot('x'), (std::vector<unsigned char>{5, 6}));
  // The earlier bitmap was released: Valgrind.FontLoading and the sanitizer build's leak
  // checker see a leak there.
}

TEST_F(Font, TheHeightIsZeroWithoutALoadedFont) {
  EXPECT_EQ(getfontysize(), 0u);
  ASSERT_EQ(load(fontBytes(9, {{65, 2, counting(18)}})), 0);
  EXPECT_EQ(getfontysize(), 9u);
  deinitfont();
  EXPECT_EQ(getfontysize(), 0u);
  EXPECT_EQ(ysize, 9);  // kept, but not given out
  EXPECT_EQ(FONT_LOADED, 0);
  EXPECT_TRUE(filledSlots().empty());
}

TEST_F(Font, AFileThatCannotBeOpenedGivesOneAndLeavesTheTableEmpty) {
  ASSERT_EQ(load(fontBytes(5, {{'q', 1, counting(5)}})), 0);
  EXPECT_EQ(loadfont("FONTS\\missing.fnt"), 1);
  EXPECT_EQ(FONT_LOADED, 1);  // unchanged
  EXPECT_EQ(ysize, 5);
  EXPECT_TRUE(filledSlots().empty());  // the slots were emptied (and released) first
  EXPECT_EQ(loadfont("FONTS"), 1);     // a folder is not a font
}

TEST_F(Font, ALaterLoadReplacesTheWholeFont) {
  ASSERT_EQ(load(fontBytes(2, {{'a', 1, {1, 2}}, {'b', 1, {3, 4}}})), 0);
  ASSERT_EQ(load(fontBytes(1, {{'c', 2, {5, 6}}})), 0);
  EXPECT_EQ(filledSlots(), std::vector<int>{'c'});
  EXPECT_EQ(getfontysize(), 1u);
}

// The machine hears which codes the text routines draw, for a reader of the story (a page's
// screen reader, which said codes the font lacks): every one until a font is loaded, then the
// codes with a glyph, the ones kept of a load that failed, and none once the font is gone.
TEST_F(Font, TheMachineIsToldWhichCodesTheFontDraws) {
  const pc::Machine& machine = freshMachine();
  const auto codes = [&] {
    std::vector<int> drawn;
    for (int c = 0; c < 256; ++c)
      if (machine.drawnCodes()[c]) drawn.push_back(c);
    return drawn;
  };
  EXPECT_EQ(codes().size(), 256u);
  ASSERT_EQ(load(fontBytes(1, {{'a', 1, {1}}, {0xE9, 1, {2}}, {' ', 1, {0}}})), 0);
  EXPECT_EQ(codes(), (std::vector<int>{' ', 'a', 0xE9}));
  ASSERT_EQ(load(fontBytes(1, {{'A', 1, {1}}, {'B', 0, {}}})), 2);
  EXPECT_EQ(codes(), std::vector<int>{'A'});
  EXPECT_EQ(loadfont("FONTS\\missing.fnt"), 1);
  EXPECT_TRUE(codes().empty());
  ASSERT_EQ(load(fontBytes(1, {{'a', 1, {1}}})), 0);
  deinitfont();
  EXPECT_TRUE(codes().empty());
}
