#include "tools/pcx/fit.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vips/vips8>

#include "error/release.h"
#include "tools/pcx/formats.h"

namespace pcxtool {

namespace {

using vips::VImage;

// The first warning libvips gave: the reason of a failure that it reports without one.
std::mutex warningLock;
std::string firstWarning;

// libvips starts once for the process; its warnings and errors (a damaged file it can still
// read) are passed on as the tool's own, but for its "error in tile" lines, which only echo a
// failure that is reported as an error, and what it says of its own work (how it shrinks a
// picture) is left unsaid.
void startVips() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    if (VIPS_INIT("quorvane-pcx") != 0) {
      failure = vips_error_buffer();
      vips_error_clear();
      return;
    }
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
          if (std::strncmp(message, "error in tile", 13) == 0) return;
          const std::lock_guard hold(warningLock);
          if (firstWarning.empty()) firstWarning = message;
          std::fprintf(stderr, "quorvane-pcx: warning: libvips: %s\n", message);
        },
        nullptr);
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
  if (!failure.empty()) throw Error("libvips cannot start: " + failure);
}

// The first line of what libvips says went wrong, or of its first warning when it says nothing.
std::string vipsMessage(const vips::VError& e) {
  std::string what = e.what();
  vips_error_clear();
  const auto end = what.find('\n');
  if (end != std::string::npos) what.resize(end);
  while (!what.empty() && (what.back() == ' ' || what.back() == '\r')) what.pop_back();
  if (!what.empty()) return what;
  const std::lock_guard hold(warningLock);
  return firstWarning.empty() ? "libvips gives no reason" : firstWarning;
}

std::string notAPicture(const std::string& source) {
  return source + ": not a picture quorvane-pcx reads (PNG, JPEG, WebP, GIF, BMP or TIFF)";
}

// What a picture larger than one that is read whole may be is said to be.
std::string readWholeLimit(const std::string& what) {
  return "larger than the tool takes of " + what + ", which is read whole";
}

using Blob =
    std::unique_ptr<VipsBlob, pc::Release<[](VipsBlob* b) { vips_area_unref(reinterpret_cast<VipsArea*>(b)); }>>;

// The picture of `file` (which must outlive it) as stored, before its orientation tag is
// applied, read a few rows at a time where its reader can. A JPEG of more scans than `limits`
// allows is refused before it is read, and so is a BMP larger than a picture read whole may be
// (ImageMagick reads the whole picture to give its size). A JPEG is read at 1/`jpegShrink` of
// its size (1, 2, 4 or 8), which libjpeg makes as it decodes.
VImage openWithVips(std::span<const std::uint8_t> file, const std::string& source, const PictureLimits& limits,
                    int jpegShrink = 1) {
  startVips();
  const Format format = formatOf(file);
  if (format == Format::unknown) throw Error(notAPicture(source));
  if (format == Format::jpeg) {
    if (const std::size_t scans = jpegScans(file); scans > limits.jpegScans)
      throw Error(source + " is a JPEG of " + std::to_string(scans) + " scans, more than the tool reads (" +
                  std::to_string(limits.jpegScans) + "; its reader goes over the whole picture for each)");
  }
  if (format == Format::bmp) {
    if (const auto size = bmpSize(file))
      checkArea(source, size->width, size->height, limits.wholeFittedPixels, readWholeLimit("a BMP"));
  }
  Blob blob(vips_blob_new(nullptr, file.data(), file.size()));
  try {
    auto options = [] {
      return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
    };
    switch (format) {
      case Format::png: return VImage::pngload_buffer(blob.get(), options());
      case Format::jpeg: return VImage::jpegload_buffer(blob.get(), options()->set("shrink", jpegShrink));
      case Format::gif: return VImage::gifload_buffer(blob.get(), options());
      case Format::webp: return VImage::webpload_buffer(blob.get(), options());
      case Format::tiff: return VImage::tiffload_buffer(blob.get(), options());
      // libvips has no BMP reader of its own; ImageMagick's is reached for BMP files only.
      case Format::bmp: return VImage::magickload_buffer(blob.get(), options());
      case Format::unknown: break;
    }
  } catch (const vips::VError& e) {
    throw Error(source + ": cannot read the picture: " + vipsMessage(e));
  }
  throw Error(notAPicture(source));
}

// Whether the picture's orientation tag turns it a quarter (its width shown as its height).
bool quarterTurned(const VImage& image) { return vips_image_get_orientation_swap(image.get_image()) != 0; }

// What `stored` is, read whole by its reader to be fitted, or "" when it is read a few rows
// at a time.
std::string readWhole(Format format, const VImage& stored, std::span<const std::uint8_t> file) {
  switch (format) {
    case Format::png:
      return stored.get_typeof("interlaced") != 0 && stored.get_int("interlaced") ? "an interlaced PNG" : "";
    case Format::jpeg: return jpegScans(file) > 1 ? "a JPEG of several scans (a progressive one)" : "";
    case Format::tiff: return "";
    case Format::gif: return "a GIF";
    case Format::webp: return "a WebP picture";
    case Format::bmp: return "a BMP";
    case Format::unknown: break;
  }
  return "";
}

// 8-bit sRGB, three bands and, when the picture has one, an alpha band multiplied in (so that
// resampling does not bleed the colour of transparent pixels, and the colours are those on
// black).
VImage toSrgb(VImage image) {
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR)
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.has_alpha()) {
    image = image.extract_band(0, VImage::option()->set("n", 4));
    image = image.premultiply().cast(VIPS_FORMAT_UCHAR);
  } else if (image.bands() > 3) {
    image = image.extract_band(0, VImage::option()->set("n", 3));
  }
  return image;
}

// `image` made exactly width x height about its centre: rows and columns beyond cut off, those
// missing (a rounding's worth) copied from its edge.
VImage exactly(VImage image, int width, int height) {
  if (image.width() > width || image.height() > height) {
    const int w = std::min(image.width(), width), h = std::min(image.height(), height);
    image = image.extract_area((image.width() - w) / 2, (image.height() - h) / 2, w, h);
  }
  if (image.width() < width || image.height() < height)
    image = image.embed((width - image.width()) / 2, (height - image.height()) / 2, width, height,
                        VImage::option()->set("extend", VIPS_EXTEND_COPY));
  return image;
}

VImage resized(const VImage& image, double hscale, double vscale) {
  return image.resize(hscale, VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
}

// How a picture of w x h as shown becomes the screen's: the middle part of it that is kept (all
// of it but for crop) resampled to a box, which lies at (left, top) on the screen.
struct FitPlan {
  int keptWidth = 0, keptHeight = 0;
  int boxWidth = kGameWidth, boxHeight = kGameHeight;
  int left = 0, top = 0;
};

FitPlan planFit(Fit fit, int width, int height) {
  const double w = width, h = height;
  // The screen's pixels are 1.2 times as tall as wide: a square picture fitted into 320x240
  // is squeezed into 200 rows.
  constexpr double kSqueeze = double{kGameHeight} / kSquareHeight;
  FitPlan plan;
  plan.keptWidth = width;
  plan.keptHeight = height;
  if (fit == Fit::crop) {
    const double scale = std::max(kGameWidth / w, kSquareHeight / h);
    plan.keptWidth = std::clamp(static_cast<int>(std::lround(kGameWidth / scale)), 1, width);
    plan.keptHeight = std::clamp(static_cast<int>(std::lround(kSquareHeight / scale)), 1, height);
  } else if (fit == Fit::pad) {
    const double scale = std::min(kGameWidth / w, kSquareHeight / h);
    plan.boxWidth = std::clamp(static_cast<int>(std::lround(w * scale)), 1, kGameWidth);
    plan.boxHeight = std::clamp(static_cast<int>(std::lround(h * scale * kSqueeze)), 1, kGameHeight);
    plan.left = (kGameWidth - plan.boxWidth) / 2;
    plan.top = (kGameHeight - plan.boxHeight) / 2;
  }
  return plan;
}

// The most a JPEG of `plan` may be shrunk as it is read (8, 4, 2 or 1): so far that the part it
// keeps is still twice the box each way, for the Lanczos filter after.
int jpegShrinkFor(const FitPlan& plan) {
  for (int shrink : {8, 4, 2})
    if (plan.keptWidth / shrink >= 2 * plan.boxWidth && plan.keptHeight / shrink >= 2 * plan.boxHeight) return shrink;
  return 1;
}

// `plan`, made for a picture shown at width x height, for the same picture read smaller:
// the same box, and the part kept of it scaled to its size.
FitPlan scaledPlan(FitPlan plan, PictureSize from, PictureSize to) {
  plan.keptWidth = std::clamp(
      static_cast<int>(std::lround(static_cast<double>(plan.keptWidth) * to.width / from.width)), 1, to.width);
  plan.keptHeight = std::clamp(
      static_cast<int>(std::lround(static_cast<double>(plan.keptHeight) * to.height / from.height)), 1, to.height);
  return plan;
}

// `stored` (sRGB) fitted as `plan` says of it as shown: its middle cut and resampled in its own
// rows and columns, so that only the box is ever held whole, and then turned upright.
VImage fitted(const VImage& stored, const FitPlan& plan) {
  const bool turned = quarterTurned(stored);
  const int keptWidth = turned ? plan.keptHeight : plan.keptWidth;
  const int keptHeight = turned ? plan.keptWidth : plan.keptHeight;
  const int boxWidth = turned ? plan.boxHeight : plan.boxWidth;
  const int boxHeight = turned ? plan.boxWidth : plan.boxHeight;
  VImage image = stored;
  if (keptWidth < image.width() || keptHeight < image.height())
    image =
        image.extract_area((image.width() - keptWidth) / 2, (image.height() - keptHeight) / 2, keptWidth, keptHeight);
  image =
      exactly(resized(image, static_cast<double>(boxWidth) / keptWidth, static_cast<double>(boxHeight) / keptHeight),
              boxWidth, boxHeight);
  if (vips_image_get_orientation(stored.get_image()) > 1) image = image.copy_memory().autorot();
  return image;
}

// The pixels of an 8-bit image, all its bands of each pixel, row by row from the top.
std::vector<std::uint8_t> bytesOf(const VImage& image, const std::string& source) {
  std::size_t size = 0;
  std::unique_ptr<std::uint8_t, pc::Release<g_free>> memory;
  try {
    memory.reset(static_cast<std::uint8_t*>(image.write_to_memory(&size)));
  } catch (const vips::VError& e) {
    throw Error(source + ": cannot read the picture: " + vipsMessage(e));
  }
  const std::size_t expected = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) *
                               static_cast<std::size_t>(image.bands());
  if (size != expected || image.format() != VIPS_FORMAT_UCHAR)
    throw Error(source + ": cannot read the picture: libvips gave " + std::to_string(size) + " bytes");
  return {memory.get(), memory.get() + size};
}

// The pixels of an 8-bit image of three or four bands as PngImage's RGBA, every alpha 255;
// `transparency` tells whether any was less.
PngImage rgbaOf(const VImage& image, const std::string& source) {
  const int bands = image.bands();
  if (bands != 3 && bands != 4)
    throw Error(source + ": cannot read the picture: libvips gave " + std::to_string(bands) + " bands");
  const std::vector<std::uint8_t> bytes = bytesOf(image, source);
  PngImage png;
  png.width = image.width();
  png.height = image.height();
  const std::size_t count = bytes.size() / static_cast<std::size_t>(bands);
  png.pixels.resize(count * 4);
  const std::uint8_t* in = bytes.data();
  for (std::size_t i = 0; i < count; ++i, in += bands) {
    std::copy(in, in + 3, &png.pixels[4 * i]);
    png.pixels[4 * i + 3] = 255;
    if (bands == 4 && in[3] != 255) png.transparency = true;
  }
  return png;
}

}  // namespace

PictureSize pictureSize(std::span<const std::uint8_t> file, const std::string& source) {
  if (formatOf(file) == Format::png) return pngSize(file, source);
  const VImage image = openWithVips(file, source, {});
  PictureSize size{image.width(), image.height()};
  if (quarterTurned(image)) std::swap(size.width, size.height);
  checkHasPixels(size, source);
  return size;
}

namespace {

// A picture of another format than PNG at its size, upright.
PngImage atItsSize(std::span<const std::uint8_t> file, const std::string& source, PictureSize size,
                   const PictureLimits& limits) {
  checkArea(source, static_cast<std::size_t>(size.width), static_cast<std::size_t>(size.height), kMostPixels);
  if (size.width > kLongestPcxLine)
    throw Error(source + " is " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                "; a PCX line holds at most " + std::to_string(kLongestPcxLine) + " pixels");
  try {
    VImage image = openWithVips(file, source, limits);
    // Turning the picture reads it out of its order: it is read whole first.
    if (vips_image_get_orientation(image.get_image()) > 1) image = image.copy_memory().autorot();
    return rgbaOf(toSrgb(image), source);
  } catch (const vips::VError& e) {
    throw Error(source + ": cannot read the picture: " + vipsMessage(e));
  }
}

// The picture fitted to the screen (`out`'s image and, padded, its bars), refused first when it
// is larger than `limits` lets its reader take.
void fitPicture(std::span<const std::uint8_t> file, const std::string& source, PictureSize size, Fit fit,
                const PictureLimits& limits, LoadedPicture& out) {
  const Format format = formatOf(file);
  const auto width = static_cast<std::size_t>(size.width), height = static_cast<std::size_t>(size.height);
  checkArea(source, width, height, limits.fittedPixels);
  VImage stored = openWithVips(file, source, limits);
  if (const std::string whole = readWhole(format, stored, file); !whole.empty())
    checkArea(source, width, height, limits.wholeFittedPixels, readWholeLimit(whole));
  FitPlan plan = planFit(fit, size.width, size.height);
  if (const int shrink = format == Format::jpeg ? jpegShrinkFor(plan) : 1; shrink > 1) {
    stored = openWithVips(file, source, limits, shrink);
    PictureSize shrunk{stored.width(), stored.height()};
    if (quarterTurned(stored)) std::swap(shrunk.width, shrunk.height);
    plan = scaledPlan(plan, size, shrunk);
  }
  try {
    VImage image = fitted(toSrgb(stored), plan);
    if (fit == Fit::pad) {
      std::vector<double> black(static_cast<std::size_t>(image.bands()), 0.0);
      if (image.bands() == 4) black[3] = 255;
      image = image.embed(plan.left, plan.top, kGameWidth, kGameHeight,
                          VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set("background", black));
      out.bars.assign(static_cast<std::size_t>(kGameWidth) * kGameHeight, 1);
      for (int y = plan.top; y < plan.top + plan.boxHeight; ++y)
        std::fill_n(out.bars.begin() + y * kGameWidth + plan.left, plan.boxWidth, 0);
    }
    out.image = rgbaOf(image, source);
  } catch (const vips::VError& e) {
    throw Error(source + ": cannot fit the picture: " + vipsMessage(e));
  }
}

}  // namespace

LoadedPicture loadPicture(std::span<const std::uint8_t> file, const std::string& source, std::optional<Fit> fit,
                          const PictureLimits& limits) {
  const PictureSize size = pictureSize(file, source);
  LoadedPicture out;
  out.sourceWidth = size.width;
  out.sourceHeight = size.height;
  checkScreenSize(size, source, fit);
  const bool screenSized = size.width == kGameWidth && size.height == kGameHeight;
  if (!screenSized && *fit != Fit::none)
    fitPicture(file, source, size, *fit, limits, out);
  else if (formatOf(file) == Format::png)
    out.image = decodePng(file, source);
  else
    out.image = atItsSize(file, source, size, limits);
  return out;
}

pc::Picture squarePixels(const Picture& picture) {
  startVips();
  pc::Picture out;
  out.width = picture.width;
  out.height = static_cast<int>(std::lround(picture.height * double{kSquareHeight} / kGameHeight));
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (std::uint8_t i : picture.pixels) rgb.insert(rgb.end(), picture.palette[i].begin(), picture.palette[i].end());
  try {
    const VImage source =
        VImage::new_from_memory(rgb.data(), rgb.size(), picture.width, picture.height, 3, VIPS_FORMAT_UCHAR);
    const VImage image =
        exactly(resized(source, 1.0, static_cast<double>(out.height) / picture.height), out.width, out.height);
    out.pixels = bytesOf(image, "the picture");
  } catch (const vips::VError& e) {
    throw Error("cannot resample the picture: " + vipsMessage(e));
  }
  return out;
}

}  // namespace pcxtool
