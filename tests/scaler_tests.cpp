// Fitting the screen into a window: the 4:3 picture, the default window size, the scaler.
#include <gtest/gtest.h>

#include <set>

#include "display/scaler.h"

namespace {

// Fills red, green and blue with the same shade, so the image starts grey. Rows are packed at
// three bytes a pixel with no padding, which is the layout setPixel's offset counts on.
pc::RgbImage solidImage(int width, int height, std::uint8_t shade) {
  pc::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<std::size_t>(width) * height * 3, shade);
  return image;
}

// Nothing checks the bounds, so x and y must lie inside the image. In a 4-pixel-wide image, (3, 2)
// starts at byte (2 * 4 + 3) * 3 = 33.
void setPixel(pc::RgbImage& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* p = image.rgb.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

// A drawing target of 32-bit pixels whose rows follow each other without a gap, so the pitch,
// counted in bytes, is four times the width.
struct Framebuffer {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Framebuffer(int w, int h, std::uint32_t fill) : width(w), height(h), pixels(w * h, fill) {}
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  int pitch() const { return width * 4; }
  std::uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};

// A fill that differs from the colours the tests draw: a pixel still holding it was not written.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

}  // namespace

TEST(Scaler, ThePictureIsTheLargestCentred4By3Rectangle) {
  const struct {
    int w, h;
    pc::PictureRect expected;
  } cases[] = {
      {960, 720, {0, 0, 960, 720}},   {1000, 600, {100, 0, 800, 600}},
      {800, 1000, {0, 200, 800, 600}}, {1921, 1080, {240, 0, 1440, 1080}},
      {1, 1, {0, 0, 1, 1}},            {0, 500, {0, 0, 0, 0}},
  };
  // At 1000x600 the height limits: 600 * 4 / 3 = 800 wide, and the 200 columns left over give a
  // margin of 100. At 1921x1080 the odd remainder of 481 rounds down to 240.
  for (const auto& c : cases) EXPECT_EQ(pc::fitPicture(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(Scaler, DefaultWindowIsAWholeMultipleOf320By240) {
  const struct {
    int w, h;
    pc::WindowSize expected;
  } cases[] = {
      {1920, 1050, {960, 720}},  {2560, 1400, {1280, 960}}, {3840, 2100, {1920, 1440}},
      {1280, 1024, {960, 720}},  {800, 600, {320, 240}},    {200, 100, {320, 240}},
  };
  // The result is not the largest multiple that fits: 1280x960 would fit 1920x1050, yet 960x720 is
  // expected. One whole 320x240 is the minimum, even where the area is smaller.
  for (const auto& c : cases)
    EXPECT_EQ(pc::defaultWindowSize(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(Scaler, EachPixelBecomesABlockOfOneSourceColourInsideThePicture) {
  pc::RgbImage image = solidImage(2, 2, 0);
  setPixel(image, 0, 0, 0x11, 0x22, 0x33);
  setPixel(image, 1, 0, 0x44, 0x55, 0x66);
  setPixel(image, 0, 1, 0x77, 0x88, 0x99);
  setPixel(image, 1, 1, 0xAA, 0xBB, 0xCC);
  // One column on each side and the top row lie outside the 4x4 picture and must keep the fill.
  Framebuffer fb(6, 5, kUntouched);
  pc::PictureScaler scaler;
  const pc::PixelLayout bgra{0, 8, 16, 0xFF000000};  // red in the low byte, opaque alpha
  const pc::PictureRect band = scaler.draw(image, bgra, fb.bytes(), fb.pitch(), {1, 1, 4, 4}, true);
  EXPECT_EQ(band, (pc::PictureRect{1, 1, 4, 4}));
  std::string picture;
  for (int y = 0; y < fb.height; ++y) {
    for (int x = 0; x < fb.width; ++x) {
      const std::uint32_t v = fb.at(x, y);
      // A blended colour or swapped channels would show up as '?'.
      picture += v == kUntouched ? '.' : v == 0xFF332211 ? 'a' : v == 0xFF665544 ? 'b'
               : v == 0xFF998877 ? 'c' : v == 0xFFCCBBAA ? 'd' : '?';
    }
    picture += '\n';
  }
  EXPECT_EQ(picture, "......\n.aabb.\n.aabb.\n.ccdd.\n.ccdd.\n");
}

TEST(Scaler, ModeThirteenAt960By720KeepsEveryPixelSharpAndWhole) {
  // Every source pixel a colour of its own: x in red, y in green.
  pc::RgbImage image = solidImage(320, 200, 0);
  // A byte cannot hold x up to 319, so blue carries the rest: x = 300 is stored as red 44, blue 1,
  // and read back as 44 + 1 * 256.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) setPixel(image, x, y, x % 256, y, x / 256);
  Framebuffer fb(960, 720, kUntouched);
  pc::PictureScaler scaler;
  scaler.draw(image, {}, fb.bytes(), fb.pitch(), pc::fitPicture(960, 720), true);
  std::vector<int> widths(320), heights(200);
  for (int x = 0; x < 960; ++x) {
    const std::uint32_t v = fb.at(x, 0);
    ++widths[((v >> 16) & 0xFF) + (v & 0xFF) * 256];
  }
  for (int y = 0; y < 720; ++y) ++heights[(fb.at(0, y) >> 8) & 0xFF];
  EXPECT_EQ(std::set<int>(widths.begin(), widths.end()), std::set<int>{3});
  EXPECT_EQ(std::set<int>(heights.begin(), heights.end()), (std::set<int>{3, 4}));  // 3.6 on average
  // The counts alone would not notice rows drawn out of order.
  for (int y = 1; y < 720; ++y) ASSERT_GE((fb.at(0, y) >> 8) & 0xFF, (fb.at(0, y - 1) >> 8) & 0xFF);
}

TEST(Scaler, RedrawsOnlyTheRowsThatChanged) {
  pc::RgbImage image = solidImage(4, 4, 10);
  Framebuffer fb(8, 8, kUntouched);
  pc::PictureScaler scaler;
  const pc::PictureRect rect{0, 0, 8, 8};
  scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, true);
  // The scaler remembers what it drew last, so the same picture again, unforced, yields an empty
  // rectangle.
  EXPECT_EQ(scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, false), pc::PictureRect{});

  fb.pixels[0] = kUntouched;  // row 0 stands for an unchanged row that must not be redrawn
  setPixel(image, 3, 2, 200, 0, 0);
  const pc::PictureRect band = scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, false);
  // Source row 2 doubles to rows 4 and 5. The band spans the full width although only one pixel
  // changed.
  EXPECT_EQ(band, (pc::PictureRect{0, 4, 8, 2}));
  EXPECT_EQ(fb.at(0, 0), kUntouched);
  EXPECT_EQ(fb.at(7, 4), 0xC80000u);
  EXPECT_EQ(fb.at(7, 5), 0xC80000u);
  EXPECT_EQ(fb.at(5, 4), 0x0A0A0Au);

  // Forcing a full draw replaces the marker left in row 0.
  EXPECT_EQ(scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, true), rect);
  EXPECT_EQ(fb.at(0, 0), 0x0A0A0Au);
  // A new place or a new layout redraws everything too.
  EXPECT_EQ(scaler.draw(image, {0, 8, 16, 0}, fb.bytes(), fb.pitch(), rect, false), rect);
  // The layout matches the previous call, so only the new rectangle can cause this redraw.
  EXPECT_EQ(scaler.draw(image, {0, 8, 16, 0}, fb.bytes(), fb.pitch(), {0, 0, 4, 4}, false),
            (pc::PictureRect{0, 0, 4, 4}));
}
