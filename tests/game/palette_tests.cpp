// Palette entries, the fade to black and the one-step fade up, through the DAC's ports.
#include <gtest/gtest.h>

#include <vector>

#include "h/video.h"
#include "support.h"

using testing_support::freshMachine;
using testing_support::onRetrace;

TEST(Palette, ReadpalGivesWhatSetpalWrote) {
  freshMachine();
  for (int index : {0, 17, 255}) {
    setpal(static_cast<unsigned char>(index), 1, 32, 63);
    unsigned char rgb[3] = {9, 9, 9};
    readpal(static_cast<unsigned char>(index), rgb);
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[1], 32);
    EXPECT_EQ(rgb[2], 63);
  }
}

TEST(Palette, Fade2blackLowersEveryComponentByOneAFrame) {
  pc::Machine& m = freshMachine();
  setvideomode(0x13);
  setpal(40, 63, 0, 10);
  // The values written after wait n are seen at the start of retrace n + 1.
  std::vector<pc::Rgb6> seen;
  onRetrace([&](const pc::Machine& mm) { seen.push_back(mm.dac().entries()[40]); });
  fade2black();
  ASSERT_EQ(seen.size(), 64u);
  EXPECT_EQ(seen[0], (pc::Rgb6{63, 0, 10}));  // nothing written before the first wait
  EXPECT_EQ(seen[1], (pc::Rgb6{62, 0, 9}));   // after step 1
  EXPECT_EQ(seen[10], (pc::Rgb6{53, 0, 0}));  // after step 10
  EXPECT_EQ(seen[63], (pc::Rgb6{0, 0, 0}));   // after step 63
  EXPECT_EQ(m.dac().entries()[40], (pc::Rgb6{0, 0, 0}));
}

TEST(Palette, Fade2blackAnAllBlackPaletteStillTakes64FramesAnd64WritesOfEachEntry) {
  pc::Machine& m = freshMachine();
  for (int i = 0; i < 256; ++i) setpal(static_cast<unsigned char>(i), 0, 0, 0);
  // At each retrace the DAC is marked; the frame's writes that follow must store black over every
  // mark. The writes of frame n are seen at retrace n + 1, the last frame's at the end.
  pc::Palette marks;
  marks.fill(pc::Rgb6{1, 2, 3});
  const pc::Palette black{};
  int retraces = 0;
  std::vector<int> framesUnwritten;
  onRetrace([&](const pc::Machine& mm) {
    if (retraces > 0 && mm.dac().entries() != black) framesUnwritten.push_back(retraces - 1);
    ++retraces;
    testing_support::writeDac(marks);
  });
  const testing_support::DacWrites before = testing_support::DacWrites::now();
  fade2black();
  EXPECT_EQ(m.counters().retraces, 64u);
  EXPECT_EQ(retraces, 64);
  EXPECT_EQ(framesUnwritten, std::vector<int>{});
  EXPECT_EQ(m.dac().entries(), black);  // the 64th frame's writes
  const testing_support::DacWrites writes = testing_support::DacWrites::now().since(before);
  EXPECT_EQ(writes.all, 64u * 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(writes.perEntry[i], 64u);
}

TEST(Palette, Fade2blackEndsBlackFromTheBrightestPalette) {
  pc::Machine& m = freshMachine();
  for (int i = 0; i < 256; ++i) setpal(static_cast<unsigned char>(i), 63, 63, 63);
  fade2black();
  for (const auto& entry : m.dac().entries()) EXPECT_EQ(entry, (pc::Rgb6{0, 0, 0}));
}

TEST(Palette, StepfadeupRaisesOnlyComponentsBelowTheirTarget) {
  struct Case {
    std::array<unsigned char, 3> from, to, expected;
  } cases[] = {
      {{5, 10, 0}, {7, 3, 0}, {6, 10, 0}},
      {{0, 0, 0}, {63, 63, 63}, {1, 1, 1}},
      {{63, 5, 5}, {63, 5, 4}, {63, 5, 5}},
  };
  for (auto& c : cases) {
    stepfadeup(c.from.data(), c.to.data());
    EXPECT_EQ(c.from, c.expected);
  }
}

TEST(Palette, StepfadeupSixtyFourStepsFromBlackReachAnyTarget) {
  unsigned char from[3] = {0, 0, 0};
  unsigned char to[3] = {63, 17, 0};
  for (int i = 0; i < 10; ++i) stepfadeup(from, to);
  EXPECT_EQ(from[0], 10);
  EXPECT_EQ(from[1], 10);
  for (int i = 10; i < 64; ++i) stepfadeup(from, to);
  EXPECT_EQ(from[0], 63);
  EXPECT_EQ(from[1], 17);
  EXPECT_EQ(from[2], 0);
}
