/*
 * Turns a decoded PNG into a picture of at most 256 palette entries. pictureFromPng is the way in:
 * palette pictures, and grey ones where the options allow, are copied without quantising. The rest
 * become opaque RGBA and go to quantise or, for the title screen, to quantiseForTitle. Both call
 * quantiseWith, which numbers its colours from 0, and then move those numbers to the entries the
 * screen needs. Pixels are kept out of the choice of colours by an importance of 0, yet they are
 * still remapped, so the callers overwrite or skip their results. risingMask makes the mask that
 * QuantiseOptions takes as `rising`.
 */
#include "tools/pcx/convert.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>

#include "error/release.h"

// libimagequant 2.17 leaks a buffer when it dithers a large picture (a plain C program that
// only calls it shows the same report). LeakSanitizer builds pass over that one library's
// leaks, and no others; this hook is compiled only into them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUORVANE_LEAK_CHECKED)
extern "C" const char* __lsan_default_suppressions() { return "leak:libimagequant.so\n"; }
#endif

namespace pcxtool {

namespace {

using Attr = std::unique_ptr<liq_attr, pc::Release<liq_attr_destroy>>;
using Image = std::unique_ptr<liq_image, pc::Release<liq_image_destroy>>;
using Result = std::unique_ptr<liq_result, pc::Release<liq_result_destroy>>;

// Pixels remapped to a palette of at most `colours` colours that libimagequant chose from the
// pixels whose `importance` is non-zero (all of them when it is empty).
struct Quantised {
  std::vector<std::uint8_t> pixels;
  // May hold fewer colours than were asked for, so callers go by its size; `pixels` are indices
  // into it.
  std::vector<Rgb> palette;
};

Quantised quantiseWith(int width, int height, const std::vector<std::uint8_t>& rgba, int colours, bool dither,
                       const std::vector<std::uint8_t>& importance) {
  if (colours < 2 || colours > 256) throw Error("the number of colours must be 2 to 256");
  if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw Error("the picture to quantise has no pixels");
  Attr attr(liq_attr_create());
  if (!attr) throw Error("libimagequant cannot start (out of memory?)");
  if (liq_set_max_colors(attr.get(), colours) != LIQ_OK) throw Error("libimagequant refuses the colour count");
  // libimagequant keeps a pointer to the pixels instead of copying them, so `rgba` must stay
  // unchanged until `image` is gone.
  Image image(liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
  if (!image)
    throw Error("libimagequant cannot take a picture of " + std::to_string(width) + "x" + std::to_string(height));
  if (!importance.empty()) {
    std::vector<unsigned char> map(importance.begin(), importance.end());
    // `map` ends with this block while the image is still in use, hence LIQ_COPY_PIXELS.
    if (liq_image_set_importance_map(image.get(), map.data(), map.size(), LIQ_COPY_PIXELS) != LIQ_OK)
      throw Error("libimagequant refuses the rising mask");
  }
  liq_result* raw = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || raw == nullptr)
    throw Error("libimagequant cannot quantise the picture");
  Result result(raw);
  // Must come before the remapping below, which is where dithering happens.
  liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);

  Quantised out;
  out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (liq_write_remapped_image(result.get(), image.get(), out.pixels.data(), out.pixels.size()) != LIQ_OK)
    throw Error("libimagequant cannot remap the picture");
  // Fetched after the remapping, since that step can still refine the palette.
  const liq_palette* palette = liq_get_palette(result.get());
  for (unsigned i = 0; i < palette->count && i < 256; ++i)
    out.palette.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
  return out;
}

// Luma times 1000, in whole numbers: the weights add up to 1000, so white gives 255000 and grey g
// gives 1000 * g.
unsigned brightness(const Rgb& c) { return 299u * c[0] + 587u * c[1] + 114u * c[2]; }

// A picture for the title screen: the pixels marked rising quantised into 157-175, the others
// into the entries outside 157-175 and 255, the darkest of them in entry 0.
Picture quantiseForTitle(int width, int height, const std::vector<std::uint8_t>& rgba, const QuantiseOptions& options) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rising = options.rising;
  if (rising.empty()) rising.assign(count, 0);
  const std::vector<std::uint8_t>& bars = options.bars;
  const auto inBar = [&](std::size_t i) { return !bars.empty() && bars[i] != 0; };
  std::size_t risingCount = 0, barCount = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // A pixel marked in both masks counts as bar, so the three groups (rising, bar, rest) never
    // overlap and their counts can be added.
    if (inBar(i)) rising[i] = 0;
    // Also turns any non-zero mark into 1, which lets the mask serve later as an importance map
    // that weighs the rising pixels equally.
    risingCount += (rising[i] = rising[i] ? 1 : 0);
    barCount += inBar(i) ? 1 : 0;
  }

  // 236 entries: 0-156 and then 176-254, so slots[156] is 156 and slots[157] is 176.
  std::vector<int> slots;  // the entries the title screen leaves alone
  for (int i = 0; i < 256; ++i)
    if ((i < kFirstRising || i >= kFirstRising + kRisingEntries) && i != kTitleWhite) slots.push_back(i);

  Picture picture;
  picture.width = width;
  picture.height = height;
  // Bar pixels keep this 0; the loops below write only the other two groups.
  picture.pixels.assign(count, 0);
  // Skipped when rising and bar pixels fill the picture, as no pixel would be left to choose
  // colours from.
  if (risingCount + barCount < count) {
    std::vector<std::uint8_t> importance(count);
    for (std::size_t i = 0; i < count; ++i) importance[i] = rising[i] || inBar(i) ? 0 : 255;
    // With bars, entry 0 is spent on their black: 256 colours asked for become 236 - 1 = 235,
    // which fill slots[1] to slots[235]. The call below raises the number to 2, the least
    // quantiseWith takes.
    const int colours = std::min(options.colours, kTitleColours) - (barCount ? 1 : 0);
    const Quantised rest = quantiseWith(width, height, rgba, std::max(colours, 2), options.dither,
                                        risingCount + barCount ? importance : std::vector<std::uint8_t>{});
    // Entry 0 shows below the rows that unroll first: it takes the darkest colour, or the
    // bars' black.
    std::size_t darkest = 0;
    for (std::size_t k = 1; k < rest.palette.size(); ++k)
      if (brightness(rest.palette[k]) < brightness(rest.palette[darkest])) darkest = k;
    std::vector<int> entry(rest.palette.size());
    // `next` starts at 1 because slots[0] is entry 0, and it moves on only when a slot is used.
    // Four colours with the third darkest get entries 1, 2, 0, 3; with bars they get 1, 2, 3, 4.
    for (std::size_t k = 0, next = 1; k < rest.palette.size(); ++k)
      entry[k] = k == darkest && !barCount ? 0 : slots[next++];
    for (std::size_t k = 0; k < rest.palette.size(); ++k)
      picture.palette[static_cast<std::size_t>(entry[k])] = rest.palette[k];
    for (std::size_t i = 0; i < count; ++i)
      if (!rising[i] && !inBar(i)) picture.pixels[i] = static_cast<std::uint8_t>(entry[rest.pixels[i]]);
  }
  if (barCount) picture.palette[0] = {0, 0, 0};
  if (risingCount > 0) {
    // The rising pixels get up to 19 colours of their own whatever `options.colours` says; indices
    // 0-18 land on entries 157-175. When all pixels rise, no map is needed.
    const Quantised held = quantiseWith(width, height, rgba, kRisingEntries, options.dither,
                                        risingCount < count ? rising : std::vector<std::uint8_t>{});
    for (std::size_t k = 0; k < held.palette.size(); ++k)
      picture.palette[static_cast<std::size_t>(kFirstRising) + k] = held.palette[k];
    for (std::size_t i = 0; i < count; ++i)
      if (rising[i]) picture.pixels[i] = static_cast<std::uint8_t>(kFirstRising + held.pixels[i]);
  }
  return picture;
}

}  // namespace

// Ignores `title` and `rising`. A `bars` mask without a marked pixel counts as none, and then
// entry 0 is an ordinary colour.
Picture quantise(int width, int height, const std::vector<std::uint8_t>& rgba, const QuantiseOptions& options) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  const auto& bars = options.bars;
  if (bars.empty() || std::none_of(bars.begin(), bars.end(), [](std::uint8_t b) { return b != 0; })) {
    const Quantised q = quantiseWith(width, height, rgba, options.colours, options.dither, {});
    picture.pixels = q.pixels;
    std::copy(q.palette.begin(), q.palette.end(), picture.palette.begin());
    return picture;
  }
  // The bars take entry 0, black; the picture between them the entries after it.
  std::vector<std::uint8_t> importance(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) importance[i] = bars[i] ? 0 : 255;
  // One colour fewer leaves room for black: 256 becomes 255, so the highest index, 254, moves to
  // 255 and still fits a byte. A request for 2 gives 2 colours besides black.
  const Quantised q = quantiseWith(width, height, rgba, std::max(options.colours - 1, 2), options.dither, importance);
  picture.pixels.resize(q.pixels.size());
  for (std::size_t i = 0; i < q.pixels.size(); ++i)
    picture.pixels[i] = bars[i] ? 0 : static_cast<std::uint8_t>(q.pixels[i] + 1);
  for (std::size_t k = 0; k < q.palette.size() && k + 1 < 256; ++k) picture.palette[k + 1] = q.palette[k];
  return picture;
}

std::vector<std::uint8_t> risingMask(const PngImage& mask) {
  std::vector<std::uint8_t> out;
  const std::size_t count = static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height);
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // An index beyond the palette stays black, thus not rising; one beyond `alphas` stays opaque,
    // as a PNG may list fewer alphas than colours.
    Rgb c{};
    unsigned alpha = 255;
    if (mask.indexed) {
      const std::uint8_t index = mask.pixels[i];
      if (index < mask.palette.size()) c = mask.palette[index];
      if (index < mask.alphas.size()) alpha = mask.alphas[index];
    } else if (mask.grey) {
      c = {mask.pixels[i], mask.pixels[i], mask.pixels[i]};
    } else {
      c = {mask.pixels[4 * i], mask.pixels[4 * i + 1], mask.pixels[4 * i + 2]};
      alpha = mask.pixels[4 * i + 3];
    }
    // Grey 128 is the first level that counts as light. Pure green (587 * 255 = 149685) passes,
    // pure red (76245) does not.
    out.push_back(alpha >= 128 && brightness(c) >= 128u * 1000u ? 1 : 0);
  }
  return out;
}

Picture pictureFromPng(const PngImage& png, const QuantiseOptions& options, const std::string& source,
                       std::vector<std::string>* warnings) {
  const auto warn = [&](const std::string& what) {
    if (warnings) warnings->push_back(what);
  };
  if (png.transparency)
    warn(source + " has transparency, which PCX cannot hold: " +
         (png.indexed ? "its palette colours are used as they are" : "transparent parts are put on black"));
  // Checked before any quantising because quantiseForTitle indexes the mask by pixel; without
  // `title` the mask is not used.
  if (options.title && !options.rising.empty() &&
      options.rising.size() != static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height))
    throw Error("the rising mask is not the size of " + source);
  if (png.indexed) {
    if (options.title && !options.rising.empty())
      throw Error(source +
                  " is a palette PNG, whose indices are kept as they are: --rising needs a picture to "
                  "quantise (put the pixels that rise last in entries 157-175 yourself)");
    Picture picture;
    picture.width = png.width;
    picture.height = png.height;
    picture.pixels = png.pixels;
    for (std::size_t i = 0; i < png.palette.size() && i < 256; ++i) picture.palette[i] = png.palette[i];
    return picture;
  }
  // Each grey level has its own entry here, so nothing is lost. With fewer colours, or for the
  // title's reserved entries, grey is quantised like colour.
  if (png.grey && options.colours == 256 && !options.title) {
    Picture picture;
    picture.width = png.width;
    picture.height = png.height;
    picture.pixels = png.pixels;
    for (unsigned i = 0; i < 256; ++i) {
      const auto g = static_cast<std::uint8_t>(i);
      picture.palette[i] = {g, g, g};
    }
    return picture;
  }
  std::vector<std::uint8_t> rgba;
  if (png.grey) {
    rgba.reserve(png.pixels.size() * 4);
    for (std::uint8_t g : png.pixels) rgba.insert(rgba.end(), {g, g, g, 255});
  } else {
    rgba = png.pixels;
  }
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned alpha = rgba[i + 3];
    if (alpha == 255) continue;
    // Adding 127 rounds to nearest: 10 at alpha 100 is 1127 / 255 = 4, where plain division gives
    // 3.
    for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + 127) / 255);
    // The colour now includes the transparency. A lower alpha left here would sway libimagequant's
    // choice, and quantiseWith drops alpha from the palette.
    rgba[i + 3] = 255;
  }
  if (options.title) return quantiseForTitle(png.width, png.height, rgba, options);
  return quantise(png.width, png.height, rgba, options);
}

}  // namespace pcxtool
