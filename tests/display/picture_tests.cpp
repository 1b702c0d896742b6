// Pictures: when two pictures look alike, and when a view of pixels is a picture at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/picture.h"

namespace {

// The height follows from the byte count, one byte a pixel: two indices at width 2 make a 2x1
// picture, at width 1 a 1x2 one. It must be worked out before the return moves the pixels away.
pc::Picture indexed(std::vector<std::uint8_t> pixels, std::vector<pc::Rgb8> palette, int width = 2) {
  const int height = static_cast<int>(pixels.size()) / width;
  return {width, height, std::move(pixels), std::move(palette)};
}

pc::Picture rgb(std::vector<std::uint8_t> pixels, int width = 2) {
  // Three bytes make a pixel, so six bytes at width 2 give one row. The palette stays empty, as
  // the bytes are the colours themselves.
  const int height = static_cast<int>(pixels.size() / 3) / width;
  return {width, height, std::move(pixels), {}};
}

TEST(Picture, LooksAlikeComparesColoursNotIndices) {
  const pc::Rgb8 red{255, 0, 0}, blue{0, 0, 255};
  struct Case {
    std::string what;
    pc::Picture a, b;
    bool alike;
  };
  // The last case has equal bytes and palettes on both sides, so only the shape, 2x1 against 1x2,
  // tells them apart.
  const std::vector<Case> cases = {
      {"the same picture", indexed({0, 1}, {red, blue}), indexed({0, 1}, {red, blue}), true},
      {"other indices, same colours", indexed({0, 1}, {red, blue}), indexed({1, 0}, {blue, red}), true},
      {"a colour differs", indexed({0, 1}, {red, blue}), indexed({0, 0}, {red, blue}), false},
      {"an unused entry differs", indexed({0, 0}, {red, blue}), indexed({0, 0}, {red, red}), true},
      {"indexed and RGB alike", indexed({0, 1}, {red, blue}), rgb({255, 0, 0, 0, 0, 255}), true},
      {"indexed and RGB apart", indexed({0, 1}, {red, blue}), rgb({255, 0, 0, 0, 0, 254}), false},
      {"RGB pictures", rgb({1, 2, 3, 4, 5, 6}), rgb({1, 2, 3, 4, 5, 6}), true},
      {"one wide, the other tall", indexed({0, 0}, {red}, 2), indexed({0, 0}, {red}, 1), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::looksAlike(c.a, c.b), c.alike) << c.what;
    // The mixed cases list the indexed picture first; swapping the arguments covers RGB against
    // indexed too.
    EXPECT_EQ(pc::looksAlike(c.b, c.a), c.alike) << c.what << ", the other way round";
  }
}

TEST(Picture, AViewIsWellFormedOnlyWhenItsBytesMakeThePicture) {
  // The elements start at zero, so as indices they need only one palette entry; the 1 that ends
  // `stray` needs a second.
  const std::vector<std::uint8_t> four(4), twelve(12);
  const std::vector<pc::Rgb8> one(1), all(256), tooMany(257);
  const std::vector<std::uint8_t> stray = {0, 0, 0, 1};
  struct Case {
    std::string what;
    pc::PictureView view;
    bool wellFormed;
  };
  // With no width, zero bytes are just what 0x2 pixels need, so the size itself must be refused.
  // 257 colours fail although every index used is 0.
  const std::vector<Case> cases = {
      {"indexed 2x2", {2, 2, four, one}, true},
      {"RGB 2x2", {2, 2, twelve}, true},
      {"RGB bytes with a palette", {2, 2, twelve, one}, false},
      {"indexed bytes without one", {2, 2, four}, false},
      {"no width", {0, 2, {}, one}, false},
      {"a negative height", {2, -2, four, one}, false},
      {"an index past the palette", {2, 2, stray, one}, false},
      {"256 colours", {2, 2, four, all}, true},
      {"257 colours", {2, 2, four, tooMany}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.view.wellFormed(), c.wellFormed) << c.what;
}

}  // namespace
