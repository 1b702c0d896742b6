// Pixels and lines in the frame.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "h/video.h"
#include "support.h"

using testing_support::freshMachine;

namespace {

// The offsets of the 64 KiB window that hold something other than 0.
std::set<unsigned> written(pc::Machine& m) {
  std::set<unsigned> offsets;
  const auto window = testing_support::frameWindow(m);
  // The scan covers the whole window and not just the frame's 64,000 bytes, so a stray write past
  // the last row shows up too.
  for (unsigned i = 0; i < window.size(); ++i)
    if (window[i] != 0) offsets.insert(i);
  return offsets;
}

}  // namespace

TEST(Pixels, LinesAndPixelsWriteExactlyTheirOffsets) {
  struct Case {
    const char* what;
    std::function<void()> draw;
    // An offset is y * 320 + x, so pixel (5, 3) is 965; an empty set means that the call must
    // write nothing.
    std::set<unsigned> offsets;
  } cases[] = {
      {"hline(5, 5, 3)", [] { hline(5, 5, 3, 9); }, {3 * 320 + 5}},
      {"vline(4, 7, 7)", [] { vline(4, 7, 7, 9); }, {7 * 320 + 4}},
      {"hline(6, 5, 3)", [] { hline(6, 5, 3, 9); }, {}},
      {"vline(4, 9, 8)", [] { vline(4, 9, 8, 9); }, {}},
      {"hline(317, 322, 0) runs on into row 1", [] { hline(317, 322, 0, 9); }, {317, 318, 319, 320, 321, 322}},
      {"vline(2, 0, 3)", [] { vline(2, 0, 3, 9); }, {2, 322, 642, 962}},
      {"vline(0, 196, 205) stops at the frame's end",
       [] { vline(0, 196, 205, 9); },
       {196 * 320, 197 * 320, 198 * 320, 199 * 320}},
      {"putpixel(320, 0) is pixel (0, 1)", [] { putpixel(320, 0, 9); }, {320}},
      {"putpixel(319, 199) is the last pixel", [] { putpixel(319, 199, 9); }, {63999}},
      {"putpixel(0, 200) is past the frame", [] { putpixel(0, 200, 9); }, {}},
      {"putpixel(100, 400) is past the frame", [] { putpixel(100, 400, 9); }, {}},
  };
  for (const auto& c : cases) {
    // A fresh machine for each case keeps one case's pixels out of the next one's set.
    pc::Machine& m = freshMachine();
    setvideomode(0x13);
    c.draw();
    // Equal sets rule out both a missing pixel and a stray one. The cases draw in colour 9 because
    // written() cannot see a pixel of value 0.
    EXPECT_EQ(written(m), c.offsets) << c.what;
  }
}

TEST(Pixels, VlineFromZeroToLDrawsLPlusOnePixels) {
  for (unsigned l : {0u, 1u, 64u, 199u}) {
    pc::Machine& m = freshMachine();
    setvideomode(0x13);
    // Both end rows are drawn, so l = 0 gives one pixel and l = 199 the full column of 200.
    vline(10, 0, l, 200);
    EXPECT_EQ(written(m).size(), l + 1) << l;
    for (unsigned y = 0; y <= l; ++y) EXPECT_EQ(readpixel(10, y), 200) << l << " " << y;
  }
}

TEST(Pixels, ReadpixelGivesWhatWasStoredAndZeroPastTheFrame) {
  freshMachine();
  setvideomode(0x13);
  putpixel(17, 33, 0xC7);
  putpixel(319, 199, 0xFF);
  EXPECT_EQ(readpixel(17, 33), 0xC7);
  // 33 * 320 + 17 and 32 * 320 + 337 are both 10,577, so an x past the row's end reads on into the
  // next row.
  EXPECT_EQ(readpixel(17 + 320, 32), 0xC7);  // the same offset
  EXPECT_EQ(readpixel(319, 199), 0xFF);
  EXPECT_EQ(readpixel(18, 33), 0);
  // The window's unseen bytes past offset 64,000 are not pixels.
  auto* window = static_cast<unsigned char*>(dosptr(0xA0000));
  // Row 200 would begin at this offset, so a read of (0, 200) without a bounds check would give
  // 0x55.
  window[64000] = 0x55;
  EXPECT_EQ(readpixel(0, 200), 0);
  EXPECT_EQ(readpixel(0xFFFFFFFFu, 0xFFFFFFFFu), 0);
}
