#include "tools/pcx/convert.h"

#include <libimagequant.h>

#include <memory>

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

struct AttrDeleter {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

}  // namespace

Picture quantise(int width, int height, const std::vector<std::uint8_t>& rgba, const QuantiseOptions& options) {
  if (options.colours < 2 || options.colours > 256) throw Error("the number of colours must be 2 to 256");
  if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw Error("the picture to quantise has no pixels");
  std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
  if (!attr) throw Error("libimagequant cannot start (out of memory?)");
  if (liq_set_max_colors(attr.get(), options.colours) != LIQ_OK) throw Error("libimagequant refuses the colour count");
  std::unique_ptr<liq_image, ImageDeleter> image(
      liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
  if (!image) throw Error("libimagequant cannot take a picture of " + std::to_string(width) + "x" +
                          std::to_string(height));
  liq_result* raw = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || raw == nullptr)
    throw Error("libimagequant cannot quantise the picture");
  std::unique_ptr<liq_result, ResultDeleter> result(raw);
  liq_set_dithering_level(result.get(), options.dither ? 1.0f : 0.0f);

  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (liq_write_remapped_image(result.get(), image.get(), picture.pixels.data(), picture.pixels.size()) != LIQ_OK)
    throw Error("libimagequant cannot remap the picture");
  const liq_palette* palette = liq_get_palette(result.get());
  for (unsigned i = 0; i < palette->count && i < 256; ++i)
    picture.palette[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
  return picture;
}

Picture pictureFromPng(const PngImage& png, const QuantiseOptions& options, const std::string& source,
                       std::vector<std::string>* warnings) {
  const auto warn = [&](const std::string& what) {
    if (warnings) warnings->push_back(what);
  };
  if (png.transparency)
    warn(source + " has transparency, which PCX cannot hold: " +
         (png.indexed ? "its palette colours are used as they are" : "transparent parts are put on black"));
  if (png.indexed) {
    Picture picture;
    picture.width = png.width;
    picture.height = png.height;
    picture.pixels = png.pixels;
    for (std::size_t i = 0; i < png.palette.size() && i < 256; ++i) picture.palette[i] = png.palette[i];
    return picture;
  }
  if (png.grey && options.colours == 256) {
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
    for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + 127) / 255);
    rgba[i + 3] = 255;
  }
  return quantise(png.width, png.height, rgba, options);
}

}  // namespace pcxtool
