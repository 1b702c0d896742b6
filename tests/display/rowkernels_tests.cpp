// The scaler's row loops alone, where a loop has ways to its bytes that the scaler's pictures do
// not all reach (stores past the cache, a row's place in memory); their pixels in pictures:
// scaler_tests.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "display/rowkernels.h"

namespace {

// crt's shading of byte v: v + (min(3/4 v, 255 - v) shade) / 128, the product rounded to the
// nearest (halves up) and 3/4 v rounded down.
std::uint8_t shadedByte(int v, int shade) {
  const int reach = std::min(v * 3 / 4, 255 - v);
  return static_cast<std::uint8_t>(v + static_cast<int>(std::floor((reach * shade + 64) / 128.0)));
}

}  // namespace

TEST(RowKernels, ShadingGivesTheFormulasBytesAtEveryShade) {
  // Every byte value at every shade (looked up 64 bytes at a time on processors that can, the
  // stores then through or past the cache), into another row and in place: rows shorter than a
  // lookup, of whole lookups and between, starting on a cache line and off it.
  for (int shade = -128; shade <= 128; ++shade) {
    for (const std::size_t length : {5, 63, 256, 1000}) {
      for (const std::size_t offset : {0, 1, 60}) {
        for (const bool pastCache : {false, true}) {
          for (const bool inPlace : {false, true}) {
            SCOPED_TRACE("shade " + std::to_string(shade) + ", " + std::to_string(length) + " bytes at " +
                         std::to_string(offset) + (pastCache ? ", past the cache" : "") +
                         (inPlace ? ", in place" : ""));
            alignas(64) std::uint8_t from[1024 + 64], to[1024 + 64];
            for (std::size_t i = 0; i < length; ++i) from[offset + i] = static_cast<std::uint8_t>(i * 97 + shade);
            std::fill(std::begin(to), std::end(to), 0xA5);
            std::vector<std::uint8_t> expected(length);
            for (std::size_t i = 0; i < length; ++i) expected[i] = shadedByte(from[offset + i], shade);
            std::uint8_t* out = inPlace ? from + offset : to + offset;
            pc::shadeRow(from + offset, out, length, static_cast<std::int16_t>(shade), pastCache);
            pc::finishStreaming();
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out));
            if (!inPlace) {
              ASSERT_EQ(to[offset + length], 0xA5) << "a byte past the row";
              ASSERT_TRUE(offset == 0 || to[offset - 1] == 0xA5) << "a byte before the row";
            }
          }
        }
      }
    }
  }
}
