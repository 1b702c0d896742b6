// The scaler's four ways and their pixel geometry (the picture's place in the window and the
// window's size: placement_tests.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/windowsize.h"
#include "display/scaler.h"

#include "scaler_printers.h"

// The scaler's pixels are the same whichever way it spreads rows across: the tests of its
// pixels run under each, as the native build makes both (the page's takes one). Each way is a
// scaler of its own name, which the tests' names show.
namespace spread {
struct WholeStores : pc::BasicPictureScaler<pc::Spread::WholeStores> {
  using BasicPictureScaler::BasicPictureScaler;
};
struct PixelByPixel : pc::BasicPictureScaler<pc::Spread::PixelByPixel> {
  using BasicPictureScaler::BasicPictureScaler;
};
}  // namespace spread

template <class Spread>
class Scaler : public testing::Test {};
using BothSpreads = testing::Types<spread::WholeStores, spread::PixelByPixel>;
TYPED_TEST_SUITE(Scaler, BothSpreads);

namespace {

pc::Picture solidImage(int width, int height, std::uint8_t shade) {
  pc::Picture image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height * 3, shade);
  return image;
}

void setPixel(pc::Picture& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

struct Framebuffer {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Framebuffer(int w, int h, std::uint32_t fill) : width(w), height(h), pixels(w * h, fill) {}
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  int pitch() const { return width * 4; }
  std::uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};

constexpr std::uint32_t kUntouched = 0xDEADBEEF;


}  // namespace

TYPED_TEST(Scaler, EachPixelBecomesABlockOfOneSourceColourInsideThePicture) {
  pc::Picture image = solidImage(2, 2, 0);
  setPixel(image, 0, 0, 0x11, 0x22, 0x33);
  setPixel(image, 1, 0, 0x44, 0x55, 0x66);
  setPixel(image, 0, 1, 0x77, 0x88, 0x99);
  setPixel(image, 1, 1, 0xAA, 0xBB, 0xCC);
  Framebuffer fb(6, 5, kUntouched);
  TypeParam scaler(pc::Scaling::Nearest);
  const pc::PixelLayout bgra{0, 8, 16, 0xFF000000};  // red in the low byte, opaque alpha
  const pc::PictureRect band = scaler.draw(image, bgra, fb.bytes(), fb.pitch(), {1, 1, 4, 4}, true);
  EXPECT_EQ(band, (pc::PictureRect{1, 1, 4, 4}));
  std::string picture;
  for (int y = 0; y < fb.height; ++y) {
    for (int x = 0; x < fb.width; ++x) {
      const std::uint32_t v = fb.at(x, y);
      picture += v == kUntouched   ? '.'
                 : v == 0xFF332211 ? 'a'
                 : v == 0xFF665544 ? 'b'
                 : v == 0xFF998877 ? 'c'
                 : v == 0xFFCCBBAA ? 'd'
                                   : '?';
    }
    picture += '\n';
  }
  EXPECT_EQ(picture, "......\n.aabb.\n.aabb.\n.ccdd.\n.ccdd.\n");
}

TYPED_TEST(Scaler, NearestAt960By720MakesEveryPixelOneColourButRowsUneven) {
  // Every source pixel a colour of its own: x in red, y in green.
  pc::Picture image = solidImage(320, 200, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) setPixel(image, x, y, x % 256, y, x / 256);
  Framebuffer fb(960, 720, kUntouched);
  TypeParam scaler(pc::Scaling::Nearest);
  scaler.draw(image, {}, fb.bytes(), fb.pitch(), pc::fitPicture(960, 720), true);
  std::vector<int> widths(320), heights(200);
  for (int x = 0; x < 960; ++x) {
    const std::uint32_t v = fb.at(x, 0);
    ++widths[((v >> 16) & 0xFF) + (v & 0xFF) * 256];
  }
  for (int y = 0; y < 720; ++y) ++heights[(fb.at(0, y) >> 8) & 0xFF];
  EXPECT_EQ(std::set<int>(widths.begin(), widths.end()), std::set<int>{3});
  EXPECT_EQ(std::set<int>(heights.begin(), heights.end()), (std::set<int>{3, 4}));  // 3.6 on average
  for (int y = 1; y < 720; ++y) ASSERT_GE((fb.at(0, y) >> 8) & 0xFF, (fb.at(0, y - 1) >> 8) & 0xFF);
}

TYPED_TEST(Scaler, RedrawsOnlyTheRowsThatChanged) {
  pc::Picture image = solidImage(4, 4, 10);
  Framebuffer fb(8, 8, kUntouched);
  TypeParam scaler(pc::Scaling::Nearest);
  const pc::PictureRect rect{0, 0, 8, 8};
  scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, true);
  EXPECT_EQ(scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, false), pc::PictureRect{});

  fb.pixels[0] = kUntouched;  // row 0 stands for an unchanged row that must not be redrawn
  setPixel(image, 3, 2, 200, 0, 0);
  const pc::PictureRect band = scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, false);
  EXPECT_EQ(band, (pc::PictureRect{0, 4, 8, 2}));
  EXPECT_EQ(fb.at(0, 0), kUntouched);
  EXPECT_EQ(fb.at(7, 4), 0xC80000u);
  EXPECT_EQ(fb.at(7, 5), 0xC80000u);
  EXPECT_EQ(fb.at(5, 4), 0x0A0A0Au);

  EXPECT_EQ(scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, true), rect);
  EXPECT_EQ(fb.at(0, 0), 0x0A0A0Au);
  // A new place or a new layout redraws everything too.
  EXPECT_EQ(scaler.draw(image, {0, 8, 16, 0}, fb.bytes(), fb.pitch(), rect, false), rect);
  EXPECT_EQ(scaler.draw(image, {0, 8, 16, 0}, fb.bytes(), fb.pitch(), {0, 0, 4, 4}, false),
            (pc::PictureRect{0, 0, 4, 4}));
}

TYPED_TEST(Scaler, SharpRedrawsTheRowsThatShowAChangedRowBlendedToo) {
  pc::Picture image = solidImage(4, 4, 10);
  Framebuffer fb(8, 6, kUntouched);
  TypeParam scaler;  // sharp: 1.5 framebuffer rows a source row
  const pc::PictureRect rect{0, 0, 8, 6};
  scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, true);
  // Source row 2 covers picture rows 3 and half of 4, row 3 the other half of 4 and row 5.
  for (const int row : {2, 3}) {
    fb.pixels.assign(fb.pixels.size(), kUntouched);
    setPixel(image, 0, row, 210, 10, 10);
    const pc::PictureRect band = scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, false);
    EXPECT_EQ(band, (pc::PictureRect{0, row + 1, 8, 2})) << row;
    for (int y = 0; y < 6; ++y)
      EXPECT_EQ(fb.at(0, y) == kUntouched, y < band.y || y >= band.y + band.height) << row << y;
  }
  EXPECT_EQ(fb.at(0, 4), 0xD20A0Au);  // both its source rows are red now: no blend shows
  EXPECT_EQ(fb.at(2, 4), 0x0A0A0Au);
}

namespace {

// How much of the picture each source pixel takes along one direction, in framebuffer pixels,
// as the scaler draws it: every third source pixel (from `phase`) white, the rest black, and the
// grey levels of one framebuffer row (or column) summed into one figure for each run of lit
// framebuffer pixels. Also counts the lit framebuffer pixels that are not full white.
struct Extents {
  std::vector<double> sizes;
  int blendedMost = 0;  // the most partly lit framebuffer pixels of one source pixel
  bool grey = true;     // every framebuffer pixel has red = green = blue
};

template <class Scaler>
Extents measure(pc::Scaling way, int sourceW, int sourceH, int w, int h, bool across) {
  const pc::PictureRect rect = pc::placePicture(way, sourceW, sourceH, w, h);
  Extents result;
  const int sources = across ? sourceW : sourceH;
  const int length = across ? rect.width : rect.height;
  std::vector<std::pair<double, int>> byPixel(sources);  // the lit sum and partly lit pixels
  for (int phase = 0; phase < 3; ++phase) {
    pc::Picture image = solidImage(sourceW, sourceH, 0);
    for (int y = 0; y < sourceH; ++y)
      for (int x = 0; x < sourceW; ++x)
        if ((across ? x : y) % 3 == phase) setPixel(image, x, y, 255, 255, 255);
    Framebuffer fb(w, h, 0);
    Scaler scaler(way);
    scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, true);
    int source = phase - 3;
    bool inRun = false;
    for (int i = 0; i < length; ++i) {
      // Along the middle of the picture the other way.
      const std::uint32_t v =
          across ? fb.at(rect.x + i, rect.y + rect.height / 2) : fb.at(rect.x + rect.width / 2, rect.y + i);
      const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      if (r != g || g != b) result.grey = false;
      if (r == 0) {
        inRun = false;
        continue;
      }
      if (!inRun) source += 3;
      inRun = true;
      if (source >= sources) return {};  // more runs than lit pixels
      byPixel[source].first += r / 255.0;
      if (r != 255) ++byPixel[source].second;
    }
    if (source != sources - 1 - (sources - 1 - phase) % 3) return {};  // a lit pixel is missing
  }
  for (const auto& [size, blended] : byPixel) {
    result.sizes.push_back(size);
    result.blendedMost = std::max(result.blendedMost, blended);
  }
  return result;
}

}  // namespace

TYPED_TEST(Scaler, SharpAndIntegerMakeEverySourcePixelTheSameSize) {
  const struct {
    pc::Scaling way;
    int sourceW, sourceH, w, h;
  } cases[] = {
      {pc::Scaling::Sharp, 320, 200, 960, 720},    // 3 by 3.6
      {pc::Scaling::Sharp, 720, 400, 960, 720},    // 1.33 by 1.8
      {pc::Scaling::Sharp, 320, 200, 1000, 600},   // 2.5 by 3, in an 800x600 picture
      {pc::Scaling::Sharp, 720, 400, 1920, 1080},  // 2 by 2.7
      {pc::Scaling::Sharp, 320, 200, 1117, 931},   // an odd window: 3.49 by 4.19
      {pc::Scaling::Integer, 320, 200, 960, 720},   {pc::Scaling::Integer, 320, 200, 1600, 1200},
      {pc::Scaling::Integer, 720, 400, 1920, 1080},
  };
  for (const auto& c : cases) {
    const pc::PictureRect rect = pc::placePicture(c.way, c.sourceW, c.sourceH, c.w, c.h);
    for (const bool across : {true, false}) {
      SCOPED_TRACE(std::string(pc::scalingName(c.way)) + " " + std::to_string(c.sourceW) + "x" +
                   std::to_string(c.sourceH) + " in " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                   (across ? ", across" : ", down"));
      const Extents e = measure<TypeParam>(c.way, c.sourceW, c.sourceH, c.w, c.h, across);
      ASSERT_EQ(e.sizes.size(), static_cast<std::size_t>(across ? c.sourceW : c.sourceH));
      const double expected = across ? double(rect.width) / c.sourceW : double(rect.height) / c.sourceH;
      for (std::size_t i = 0; i < e.sizes.size(); ++i) ASSERT_NEAR(e.sizes[i], expected, 0.01) << "source pixel " << i;
      EXPECT_TRUE(e.grey);
      if (c.way == pc::Scaling::Integer || expected == std::floor(expected)) {
        EXPECT_EQ(e.blendedMost, 0);  // whole blocks, nothing blended
      } else {
        EXPECT_LE(e.blendedMost, 2);  // a fraction at either edge, pure inside
      }
    }
  }
}

TYPED_TEST(Scaler, SharpBlendsWithRoundedWeightsAndRoundedSums) {
  // Three source pixels onto four: the second target pixel takes 2/3 of the next source pixel
  // (weight 171 of 256, rounded from 170.67), the third 1/3 (85). Between (0, 0, 255) and
  // (255, 1, 0) both give (170, 1, 85): truncating the weight gives (169, 1, 86), truncating
  // the sum (170, 0, 84). Across, the pixels are blended one by one; down, whole rows at a time,
  // four pixels (16 bytes) at once or one by one for the rest of a narrow row.
  constexpr std::uint32_t kA = 0xFFFF0000, kBlended = 0xFF5501AA;
  const pc::PixelLayout bgra{0, 8, 16, 0xFF000000};
  const struct {
    int width;  // of the source, three rows tall, onto four rows (and three columns onto four)
    std::vector<std::pair<int, int>> blended;
  } cases[] = {
      {3, {{1, 0}, {2, 0}, {0, 1}, {0, 2}}},  // across, and down in a 16-byte row
      {1, {{0, 1}, {0, 2}}},                  // down in a row of one pixel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("source width " + std::to_string(c.width));
    pc::Picture image = solidImage(c.width, 3, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < c.width; ++x) setPixel(image, x, y, 0, 0, 255);
    if (c.width > 1) setPixel(image, 1, 0, 255, 1, 0);
    setPixel(image, 0, 1, 255, 1, 0);
    const int width = c.width == 1 ? 1 : 4;
    Framebuffer fb(width, 4, kUntouched);
    TypeParam scaler(pc::Scaling::Sharp);
    scaler.draw(image, bgra, fb.bytes(), fb.pitch(), {0, 0, width, 4}, true);
    EXPECT_EQ(fb.at(0, 0), kA);
    EXPECT_EQ(fb.at(width - 1, 3), kA);
    for (const auto& [x, y] : c.blended) EXPECT_EQ(fb.at(x, y), kBlended) << x << "," << y;
  }
}

namespace {

// The scaler's arithmetic written out plainly, one byte at a time, for the tests to hold its
// pixels to: where a framebuffer pixel i of `target` falls over `source` pixels (a framebuffer
// pixel spans [i source, (i + 1) source) of the source's source * target; blended, it takes the
// source pixel it begins in and the share of the next that it covers, rounded to 1/256; else
// the source pixel under its centre).
std::pair<int, std::uint32_t> place(int i, int target, int source, bool blended) {
  if (!blended || target < source) return {static_cast<int>((2LL * i + 1) * source / (2LL * target)), 0};
  const long long begins = static_cast<long long>(i) * source, first = begins / target;
  const long long overlap = begins + source - (first + 1) * target;
  return {static_cast<int>(first), overlap > 0 ? static_cast<std::uint32_t>((256 * overlap + source / 2) / source) : 0};
}

// Each byte of `a` and `b` mixed, w / 256 of b, rounded.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    out |= ((x * (256 - w) + y * w + 128) >> 8) << shift;
  }
  return out;
}

// crt's beam across a row: each byte 1/8 of each neighbour's (the ends repeated) and 6/8 its
// own, rounded.
std::uint32_t beam(std::uint32_t left, std::uint32_t own, std::uint32_t right) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto byte = [shift](std::uint32_t v) { return (v >> shift) & 0xFF; };
    out |= ((byte(left) + 6 * byte(own) + byte(right) + 4) / 8) << shift;
  }
  return out;
}

// crt's scanline brightness of row y of `height` over a screen of `sourceHeight` rows (400
// lines, mode 13h's rows doubled): the beam 1 - cos(2 pi u) across each line, averaged over the
// row, in 128ths.
int scanlineShade(int y, int height, int sourceHeight) {
  const double tau = 2 * std::acos(-1.0);
  const int lines = sourceHeight * std::max(1, pc::kCrtLines / sourceHeight);
  const double u0 = double(y) * lines / height, u1 = double(y + 1) * lines / height;
  return static_cast<int>(std::lround(-128 * (std::sin(tau * u1) - std::sin(tau * u0)) / (tau * (u1 - u0))));
}

// A byte v of a crt row shaded `shade` 128ths: v + (min(3/4 v, 255 - v) shade) / 128, the
// product rounded to the nearest (halves up) and 3/4 v rounded down.
std::uint32_t shaded(std::uint32_t pixel, int shade) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int v = static_cast<int>((pixel >> shift) & 0xFF);
    const int reach = std::min(v * 3 / 4, 255 - v);
    out |= static_cast<std::uint32_t>(v + static_cast<int>(std::floor((reach * shade + 64) / 128.0))) << shift;
  }
  return out;
}

// A picture of random pixels, RGB or indexed (through a random palette of 256 colours), and its
// pixel at (x, y) as a framebuffer pixel of layout {16, 8, 0, 0xFF000000}.
struct RandomPicture {
  pc::Picture image;
  RandomPicture(int width, int height, bool indexed, std::mt19937& random) {
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * (indexed ? 1 : 3));
    for (int i = 0; indexed && i < 256; ++i)
      image.palette.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                               static_cast<std::uint8_t>(random())});
    for (std::uint8_t& v : image.pixels) v = static_cast<std::uint8_t>(random());
  }
  std::uint32_t at(int x, int y) const {
    const pc::Rgb8 c = image.at(x, y);
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  }
};

}  // namespace

TYPED_TEST(Scaler, EveryFramebufferPixelIsWhatItsPlaceOverTheSourceGives) {
  // Each way's pixels against the arithmetic above, pixel by pixel: sharp blends across and then
  // down; nearest (and sharp made smaller) takes the source pixel under each centre; crt is
  // sharp over the beam's row, each framebuffer row then shaded. Widths from a run of one copy
  // and a blend to runs of ten, narrower than the source, and rows whose bytes are no whole
  // number of the loops' chunks (crt's shading takes eight pixels at a time, then the rest one
  // by one); crt also at 2.4 rows a line, where the lines are darkest and brightest.
  const struct {
    pc::Scaling way;
    int sourceWidth, width, height;
    int sourceHeight = 4;
  } cases[] = {
      {pc::Scaling::Sharp, 320, 1081, 9},  {pc::Scaling::Sharp, 320, 1080, 13}, {pc::Scaling::Sharp, 320, 2600, 7},
      {pc::Scaling::Sharp, 320, 3300, 7},  {pc::Scaling::Sharp, 320, 500, 11},  {pc::Scaling::Sharp, 97, 37, 3},
      {pc::Scaling::Sharp, 5, 17, 4},      {pc::Scaling::Nearest, 320, 1001, 9}, {pc::Scaling::Nearest, 97, 40, 6},
      {pc::Scaling::Crt, 320, 1280, 9},    {pc::Scaling::Crt, 320, 1283, 7},    {pc::Scaling::Crt, 16, 64, 960},
      {pc::Scaling::Crt, 8, 61, 960},      {pc::Scaling::Crt, 97, 37, 3},       {pc::Scaling::Crt, 40, 163, 120, 30},
  };
  std::mt19937 random(11);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(pc::scalingName(c.way)) + ": " + std::to_string(c.sourceWidth) + "x" +
                 std::to_string(c.sourceHeight) + " onto " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const bool blended = c.way != pc::Scaling::Nearest, crt = c.way == pc::Scaling::Crt;
    for (const bool indexed : {false, true}) {
      const RandomPicture picture(c.sourceWidth, c.sourceHeight, indexed, random);
      const auto source = [&](int x, int y) {
        if (!crt) return picture.at(x, y);
        return beam(picture.at(std::max(x - 1, 0), y), picture.at(x, y),
                    picture.at(std::min(x + 1, c.sourceWidth - 1), y));
      };
      const auto across = [&](int x, int y) {
        const auto [s, w] = place(x, c.width, c.sourceWidth, blended);
        return w == 0 ? source(s, y) : mix(source(s, y), source(s + 1, y), w);
      };
      Framebuffer fb(c.width, c.height, kUntouched);
      TypeParam scaler(c.way);
      scaler.draw(picture.image, {16, 8, 0, 0xFF000000}, fb.bytes(), fb.pitch(), {0, 0, c.width, c.height}, true);
      for (int y = 0; y < c.height; ++y) {
        const auto [r, w] = place(y, c.height, c.sourceHeight, blended);
        const int shade = crt ? scanlineShade(y, c.height, c.sourceHeight) : 0;
        for (int x = 0; x < c.width; ++x) {
          const std::uint32_t expected = shaded(w == 0 ? across(x, r) : mix(across(x, r), across(x, r + 1), w), shade);
          ASSERT_EQ(fb.at(x, y), expected) << (indexed ? "indexed" : "RGB") << " pixel " << x << "," << y;
        }
      }
    }
  }
}

TYPED_TEST(Scaler, NearestMakesSourcePixelsOfUnevenSizes) {
  // What sharp and integer are for: at 960x720 nearest rows are 3 or 4 framebuffer rows tall.
  const Extents e = measure<TypeParam>(pc::Scaling::Nearest, 320, 200, 960, 720, false);
  ASSERT_EQ(e.sizes.size(), 200u);
  EXPECT_EQ(std::set<double>(e.sizes.begin(), e.sizes.end()), (std::set<double>{3, 4}));
  EXPECT_EQ(e.blendedMost, 0);
}

namespace {

// The light a framebuffer column gives each source row: the sum over the picture rows of red
// times the share of the row that lies in the source row's span.
std::vector<double> lightBySourceRow(const Framebuffer& fb, pc::PictureRect rect, int x, int sourceH) {
  std::vector<double> light(sourceH);
  for (int y = 0; y < rect.height; ++y) {
    const double red = (fb.at(rect.x + x, rect.y + y) >> 16) & 0xFF;
    const double top = double(y) * sourceH / rect.height, bottom = double(y + 1) * sourceH / rect.height;
    for (int s = int(top); s < sourceH && s < bottom; ++s)
      light[s] += red * (std::min(bottom, s + 1.0) - std::max(top, double(s))) * rect.height / sourceH;
  }
  return light;
}

}  // namespace

TYPED_TEST(Scaler, CrtDrawsFourHundredScanlinesAndKeepsEachPixelsBrightnessAndSize) {
  const struct {
    int sourceW, sourceH, w, h;
  } cases[] = {
      {320, 200, 1280, 960},   // 2.4 rows a line
      {320, 200, 1920, 1080},  // 2.7 rows a line, in a 1440x1080 picture
      {720, 400, 1280, 960},   // text: one line a row
      {320, 200, 1117, 931},   // an odd window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceW) + "x" + std::to_string(c.sourceH) + " in " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    const pc::PictureRect rect = pc::placePicture(pc::Scaling::Crt, c.sourceW, c.sourceH, c.w, c.h);
    ASSERT_EQ(rect, pc::fitPicture(c.w, c.h));
    const double perRow = double(rect.height) / c.sourceH;
    const double tolerance = c.sourceH == pc::kCrtLines ? 0.06 : 0.03;

    // An even colour: the rows are bright at each of the 400 lines' middles and dark between
    // them, yet over every source row the mean stays the colour. The bound is what the
    // framebuffer's rows cannot place: a row that straddles two source rows is shared out by
    // area here, though its light lies more on one side; a text row, one line of 2.4 rows,
    // is placed worst (6%), mode 13h's rows of two lines within 3%.
    for (const int shade : {40, 128, 200, 255}) {
      SCOPED_TRACE("shade " + std::to_string(shade));
      const pc::Picture image = solidImage(c.sourceW, c.sourceH, static_cast<std::uint8_t>(shade));
      Framebuffer fb(c.w, c.h, 0);
      TypeParam scaler(pc::Scaling::Crt);
      scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, true);
      const std::vector<double> light = lightBySourceRow(fb, rect, rect.width / 2, c.sourceH);
      for (int s = 0; s < c.sourceH; ++s) ASSERT_NEAR(light[s] / perRow, shade, tolerance * shade) << "source row " << s;
      // White's lines spread into one another; below about 2.4 rows a line, the rows fall on
      // the lines' middles and gaps unevenly and some lines fade.
      if (shade == 255 || rect.height < 960) continue;
      const auto red = [&](double line) {
        return (fb.at(rect.x, rect.y + int(line * rect.height / pc::kCrtLines)) >> 16) & 0xFF;
      };
      // The beam reaches 3/4 of the colour either way, or as far as white allows.
      const int reach = std::min(shade * 3 / 4, 255 - shade);
      for (int line = 0; line < pc::kCrtLines; ++line)
        ASSERT_GT(red(line + 0.5), red(line + 0.999) + reach / 4) << "line " << line;
    }

    // One lit pixel at a time takes its share of the picture, its light only blended into its
    // nearest neighbours across the row.
    for (const bool across : {true, false}) {
      const int sources = across ? c.sourceW : c.sourceH;
      const double expected = across ? double(rect.width) / c.sourceW : perRow;
      pc::Picture image = solidImage(c.sourceW, c.sourceH, 0);
      Framebuffer fb(c.w, c.h, 0);
      TypeParam scaler(pc::Scaling::Crt);
      for (int i = 0; i < sources; i += across ? 7 : 3) {
        std::fill(image.pixels.begin(), image.pixels.end(), 0);
        for (int j = 0; j < (across ? c.sourceH : c.sourceW); ++j)
          setPixel(image, across ? i : j, across ? j : i, 120, 120, 120);
        scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, false);
        double light = 0;
        int first = -1, last = -1;
        for (int k = 0; k < (across ? rect.width : rect.height); ++k) {
          const std::uint32_t v = across ? fb.at(rect.x + k, rect.y + rect.height / 2 + 1)
                                         : fb.at(rect.x + rect.width / 2, rect.y + k);
          light += (v >> 16) & 0xFF;
          if (v == 0) continue;
          if (first < 0) first = k;
          last = k;
        }
        if (across) {
          // The row's mean over its scanline shade is not known here: compare with the same
          // row fully lit.
          pc::Picture full = solidImage(c.sourceW, c.sourceH, 120);
          Framebuffer lit(c.w, c.h, 0);
          TypeParam(pc::Scaling::Crt).draw(full, {}, lit.bytes(), lit.pitch(), rect, true);
          const double row = ((lit.at(rect.x + rect.width / 2, rect.y + rect.height / 2 + 1) >> 16) & 0xFF);
          ASSERT_NEAR(light / row, expected, tolerance * expected) << "column " << i;
          // Blended into the next pixel either way, and no further.
          EXPECT_LE(first, std::max(0, static_cast<int>(std::floor((i - 1) * expected + 1)))) << "column " << i;
          EXPECT_GE(first, static_cast<int>(std::floor((i - 1) * expected)) - 1) << "column " << i;
          EXPECT_LE(last, static_cast<int>(std::ceil((i + 2) * expected)) + 1) << "column " << i;
        } else {
          ASSERT_NEAR(light / 120, expected, std::max(0.05, tolerance) * expected) << "row " << i;
          EXPECT_GE(first, static_cast<int>(std::floor(i * perRow))) << "row " << i;  // nothing spills down
        }
      }
    }
  }
}

TYPED_TEST(Scaler, CrtRedrawsOnlyTheRowsThatChanged) {
  pc::Picture image = solidImage(320, 200, 90);
  Framebuffer fb(1280, 960, kUntouched);
  TypeParam scaler(pc::Scaling::Crt);
  const pc::PictureRect rect = pc::fitPicture(1280, 960);
  scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, true);
  EXPECT_EQ(scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, false), pc::PictureRect{});
  const std::vector<std::uint32_t> before = fb.pixels;
  setPixel(image, 100, 50, 200, 0, 0);  // rows 240 to 244.8
  const pc::PictureRect band = scaler.draw(image, {}, fb.bytes(), fb.pitch(), rect, false);
  EXPECT_EQ(band, (pc::PictureRect{0, 240, 1280, 5}));
  for (int y = 0; y < 960; ++y) {
    if (y >= band.y && y < band.y + band.height) continue;
    ASSERT_TRUE(std::equal(before.begin() + y * 1280, before.begin() + (y + 1) * 1280, fb.pixels.begin() + y * 1280))
        << y;
  }
  // Drawn whole, the same picture.
  Framebuffer whole(1280, 960, kUntouched);
  TypeParam(pc::Scaling::Crt).draw(image, {}, whole.bytes(), whole.pitch(), rect, true);
  EXPECT_EQ(fb.pixels, whole.pixels);
}

namespace {

// An indexed picture as the RGB picture of its colours.
pc::Picture inRgb(const pc::Picture& indexed) {
  pc::Picture rgb;
  rgb.width = indexed.width;
  rgb.height = indexed.height;
  for (const std::uint8_t index : indexed.pixels) {
    const pc::Rgb8 c = indexed.palette[index];
    rgb.pixels.insert(rgb.pixels.end(), {c.r, c.g, c.b});
  }
  return rgb;
}

}  // namespace

// The scaler keeps each row it scaled across and uses it again for a row with the same pixels:
// one that scrolled, or one like the row above it. Whatever it kept, a run of pictures drawn one
// after another leaves the framebuffer as each picture drawn whole into a fresh one.
TYPED_TEST(Scaler, PicturesDrawnOneAfterAnotherLookAsEachDrawnWhole) {
  constexpr int kWidth = 40, kHeight = 30;
  std::mt19937 random(7);
  const auto randomRow = [&](std::vector<std::uint8_t>& pixels, int row) {
    for (int x = 0; x < kWidth; ++x) pixels[row * kWidth + x] = static_cast<std::uint8_t>(random() % 8);
  };
  pc::Picture first;
  first.width = kWidth;
  first.height = kHeight;
  first.pixels.assign(kWidth * kHeight, 0);
  for (int i = 0; i < 8; ++i) first.palette.push_back({static_cast<std::uint8_t>(30 * i), 200, static_cast<std::uint8_t>(255 - 30 * i)});
  for (int y = 0; y < kHeight; ++y)
    if (y % 7 > 2) randomRow(first.pixels, y);  // runs of black rows between bands of lines

  // Each step makes the next picture from the last.
  const auto scroll = [&](int by) {
    return [&, by](pc::Picture& p) {
      std::vector<std::uint8_t> moved(p.pixels.size(), 0);
      for (int y = 0; y < kHeight; ++y) {
        if (y + by >= 0 && y + by < kHeight) {
          std::copy_n(p.pixels.begin() + (y + by) * kWidth, kWidth, moved.begin() + y * kWidth);
        } else {
          randomRow(moved, y);
        }
      }
      p.pixels = moved;
    };
  };
  const struct {
    const char* what;
    std::function<void(pc::Picture&)> step;
    bool rgb;
  } steps[] = {
      {"the first", [](pc::Picture&) {}, false},
      {"scrolled up a row", scroll(1), false},
      {"scrolled up three rows", scroll(3), false},
      {"scrolled down two rows", scroll(-2), false},
      {"unchanged", [](pc::Picture&) {}, false},
      {"one pixel changed", [](pc::Picture& p) { p.pixels[5 * kWidth + 9] ^= 1; }, false},
      {"another palette", [](pc::Picture& p) { for (pc::Rgb8& c : p.palette) c.g /= 2; }, false},
      {"scrolled up a row again", scroll(1), false},
      {"one colour changed", [](pc::Picture& p) { p.palette[3] = {9, 9, 9}; }, false},
      {"scrolled up a row after it", scroll(1), false},
      {"as RGB", [](pc::Picture&) {}, true},
      {"indexed again, scrolled up a row", scroll(1), false},
      {"scrolled further than the search", scroll(12), false},
      {"all new", [&](pc::Picture& p) { for (int y = 0; y < kHeight; ++y) randomRow(p.pixels, y); }, false},
      {"every row alike", [](pc::Picture& p) { for (int y = 1; y < kHeight; ++y) std::copy_n(p.pixels.begin(), kWidth, p.pixels.begin() + y * kWidth); }, false},
  };
  const struct {
    pc::Scaling way;
    int width, height;
  } cases[] = {
      {pc::Scaling::Sharp, 135, 101},  {pc::Scaling::Sharp, 64, 48},   {pc::Scaling::Sharp, 32, 24},
      {pc::Scaling::Nearest, 135, 101}, {pc::Scaling::Nearest, 30, 22}, {pc::Scaling::Integer, 130, 100},
      {pc::Scaling::Crt, 160, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(pc::scalingName(c.way)) + " in " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const pc::PictureRect rect = pc::placePicture(c.way, kWidth, kHeight, c.width, c.height);
    TypeParam scaler(c.way);
    Framebuffer fb(c.width, c.height, kUntouched);
    pc::Picture picture = first;
    for (const auto& s : steps) {
      SCOPED_TRACE(s.what);
      s.step(picture);
      scaler.draw(s.rgb ? inRgb(picture) : picture, {}, fb.bytes(), fb.pitch(), rect, false);
      Framebuffer whole(c.width, c.height, kUntouched);
      TypeParam(c.way).draw(inRgb(picture), {}, whole.bytes(), whole.pitch(), rect, true);
      ASSERT_EQ(fb.pixels, whole.pixels);
    }
  }
}
