/*
 * Loads pictures of six formats as RGBA pixels of the size the PCX is to have, and turns a
 * 256-colour picture back into one with square pixels. loadPicture learns the size first, refuses
 * what is too large or needs a fit, and then decodes: a PNG kept at its size goes to decodePng,
 * the rest through openWithVips, toSrgb, a resampling step where needed, and rgbaOf. libvips
 * mostly computes when pixels are asked for, so a damaged file may show itself only in rgbaOf, and
 * the input bytes must live until then. libvips exceptions are turned into Error on the way out.
 * startVips has to run before other libvips calls.
 */
#include "tools/pcx/picture.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vips/vips8>

namespace pcxtool {

namespace {

using vips::VImage;

// libvips starts once for the process; its warnings (a damaged file it can still read) are
// passed on as the tool's own.
void startVips() {
  static std::once_flag once;
  // Keeps the outcome of the one attempt. The lambda records a failure instead of throwing, since
  // call_once would run it again after an exception; each caller then gets the same Error from the
  // last line.
  static std::string failure;
  std::call_once(once, [] {
    if (VIPS_INIT("quorvane-pcx") != 0) {
      failure = vips_error_buffer();
      vips_error_clear();
      return;
    }
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
          std::fprintf(stderr, "quorvane-pcx: warning: libvips: %s\n", message);
        },
        nullptr);
  });
  if (!failure.empty()) throw Error("libvips cannot start: " + failure);
}

// The first line of what libvips says went wrong.
std::string vipsMessage(const vips::VError& e) {
  std::string what = e.what();
  // libvips collects its messages in one buffer, so without clearing it this failure's text would
  // turn up again in the next one.
  vips_error_clear();
  const auto end = what.find('\n');
  if (end != std::string::npos) what.resize(end);
  while (!what.empty() && (what.back() == ' ' || what.back() == '\r')) what.pop_back();
  // An empty text is replaced so that the user's message does not end in a bare colon.
  return what.empty() ? "unknown error" : what;
}

enum class Format { png, jpeg, gif, webp, tiff, bmp, unknown };

// The length is passed because the TIFF signatures contain a zero byte, where strlen would stop.
// The size test comes first and keeps memcmp inside the file.
bool startsWith(std::span<const std::uint8_t> file, std::size_t at, const char* bytes, std::size_t n) {
  return file.size() >= at + n && std::memcmp(file.data() + at, bytes, n) == 0;
}

// The format by the file's first bytes: the readers are chosen by name, so that only these
// formats' are ever reached.
Format formatOf(std::span<const std::uint8_t> file) {
  if (startsWith(file, 0, "\x89PNG\r\n\x1A\n", 8)) return Format::png;
  if (startsWith(file, 0, "\xFF\xD8\xFF", 3)) return Format::jpeg;
  if (startsWith(file, 0, "GIF87a", 6) || startsWith(file, 0, "GIF89a", 6)) return Format::gif;
  // Bytes 4-7 hold the RIFF length, which differs from file to file, so the two names around it
  // are compared separately.
  if (startsWith(file, 0, "RIFF", 4) && startsWith(file, 8, "WEBP", 4)) return Format::webp;
  // TIFF comes in two byte orders, little-endian (II) and big-endian (MM).
  if (startsWith(file, 0, "II*\0", 4) || startsWith(file, 0, "MM\0*", 4)) return Format::tiff;
  if (startsWith(file, 0, "BM", 2)) return Format::bmp;
  return Format::unknown;
}

std::string notAPicture(const std::string& source) {
  return source + ": not a picture quorvane-pcx reads (PNG, JPEG, WebP, GIF, BMP or TIFF)";
}

struct BlobDeleter {
  // A VipsBlob is a counted VipsArea; this gives up our reference, and the memory description goes
  // when the last holder lets go.
  void operator()(VipsBlob* blob) const { vips_area_unref(reinterpret_cast<VipsArea*>(blob)); }
};

// The picture of `file` (which must outlive it), read a few rows at a time, turned upright as
// its orientation tag says.
VImage openWithVips(std::span<const std::uint8_t> file, const std::string& source) {
  startVips();
  const Format format = formatOf(file);
  if (format == Format::unknown) throw Error(notAPicture(source));
  // The null free function leaves the bytes with the caller: the blob only points at them, which
  // is why `file` must outlive the image.
  std::unique_ptr<VipsBlob, BlobDeleter> blob(vips_blob_new(nullptr, file.data(), file.size()));
  try {
    // Made anew for each call, because a libvips call consumes the options it is given. Sequential
    // access means that the rows can be read only once, from the top. Truncation and errors stop
    // the load, while mere warnings go to the log handler.
    auto options = [] {
      return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
    };
    VImage image;
    switch (format) {
      case Format::png: image = VImage::pngload_buffer(blob.get(), options()); break;
      case Format::jpeg: image = VImage::jpegload_buffer(blob.get(), options()); break;
      case Format::gif: image = VImage::gifload_buffer(blob.get(), options()); break;
      case Format::webp: image = VImage::webpload_buffer(blob.get(), options()); break;
      case Format::tiff: image = VImage::tiffload_buffer(blob.get(), options()); break;
      // libvips has no BMP reader of its own; ImageMagick's is reached for BMP files only.
      case Format::bmp: image = VImage::magickload_buffer(blob.get(), options()); break;
      // Already refused above; listed so that the switch covers the whole enum.
      case Format::unknown: break;
    }
    // 1 means upright. A quarter turn swaps width and height, and since pictureSize opens files
    // other than PNG through here, it reports their turned size.
    if (vips_image_get_orientation(image.get_image()) > 1) image = image.autorot();
    return image;
  } catch (const vips::VError& e) {
    throw Error(source + ": cannot read the picture: " + vipsMessage(e));
  }
}

// 8-bit sRGB, three bands and, when the picture has one, an alpha band multiplied in (so that
// resampling does not bleed the colour of transparent pixels, and the colours are those on
// black).
VImage toSrgb(VImage image) {
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR)
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.has_alpha()) {
    // Keeps red, green, blue and alpha and drops further bands.
    image = image.extract_band(0, VImage::option()->set("n", 4));
    // premultiply gives floating-point values, hence the cast: 200 at alpha 128 becomes 200 * 128
    // / 255, about 100. The alpha band itself stays, so that rgbaOf can still tell that there was
    // transparency.
    image = image.premultiply().cast(VIPS_FORMAT_UCHAR);
  } else if (image.bands() > 3) {
    image = image.extract_band(0, VImage::option()->set("n", 3));
  }
  return image;
}

// `image` made exactly width x height about its centre: rows and columns beyond cut off, those
// missing (a rounding's worth) copied from its edge.
VImage exactly(VImage image, int width, int height) {
  // Cropping comes first and takes the smaller size in each direction, so an image too wide but
  // too low is cut in width here and filled in height below. From 384 to 320 columns, 32 go on
  // either side.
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
  // `vscale` has to be given, as libvips otherwise uses `hscale` in both directions.
  return image.resize(hscale, VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
}

// The pixels of an 8-bit image of three or four bands as PngImage's RGBA, every alpha 255;
// `transparency` tells whether any was less.
PngImage rgbaOf(const VImage& image, const std::string& source) {
  std::size_t size = 0;
  // libvips allocates this buffer with GLib, so it has to be released with g_free and not with
  // delete.
  std::unique_ptr<std::uint8_t, decltype(&g_free)> memory(nullptr, g_free);
  try {
    // The whole chain of reading, converting and resampling runs here.
    memory.reset(static_cast<std::uint8_t*>(image.write_to_memory(&size)));
  } catch (const vips::VError& e) {
    throw Error(source + ": cannot read the picture: " + vipsMessage(e));
  }
  PngImage png;
  png.width = image.width();
  png.height = image.height();
  const int bands = image.bands();
  const std::size_t count = static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height);
  // One byte a band is expected; a different total would make the loop below read outside the
  // buffer.
  if (size != count * static_cast<std::size_t>(bands) || (bands != 3 && bands != 4))
    throw Error(source + ": cannot read the picture: libvips gave " + std::to_string(bands) + " bands");
  png.pixels.resize(count * 4);
  const std::uint8_t* in = memory.get();
  for (std::size_t i = 0; i < count; ++i, in += bands) {
    std::copy(in, in + 3, &png.pixels[4 * i]);
    // toSrgb has already put the colours on black, so the pixel is opaque now and its former alpha
    // lives on only in the flag.
    png.pixels[4 * i + 3] = 255;
    if (bands == 4 && in[3] != 255) png.transparency = true;
  }
  return png;
}

PictureSize checkedSize(int width, int height, std::size_t most, const std::string& source) {
  // The sides are widened before multiplying, since 65,536 x 65,536 would overflow an int.
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixels > most)
    throw Error(source + " is " + std::to_string(width) + "x" + std::to_string(height) +
                ", larger than the tool takes (" + std::to_string(most) + " pixels)");
  return {width, height};
}

// The caller makes sure that four bytes are there. Widening each byte first keeps one of 80h or
// more from being shifted into an int's sign bit.
std::uint32_t bigEndian(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

}  // namespace

const char* fitName(Fit fit) {
  switch (fit) {
    case Fit::none: return "none";
    case Fit::crop: return "crop";
    case Fit::pad: return "pad";
    case Fit::stretch: return "stretch";
  }
  return "?";
}

std::optional<Fit> fitNamed(const std::string& name) {
  // Names are compared through fitName, so each spelling stands in one place; a new Fit needs a
  // case there and an entry in this list.
  for (Fit fit : {Fit::none, Fit::crop, Fit::pad, Fit::stretch})
    if (name == fitName(fit)) return fit;
  return std::nullopt;
}

PictureSize pictureSize(std::span<const std::uint8_t> file, const std::string& source) {
  // A PNG starts with 8 signature bytes and IHDR's length, then the chunk's name at 12, the width
  // at 16 and the height at 20. Reading them there gives the size without decoding, and the upper
  // limit keeps both within an int.
  if (formatOf(file) == Format::png) {
    // The header's own size, which decodePng checks in full.
    if (file.size() >= 24 && startsWith(file, 12, "IHDR", 4) && bigEndian(file, 16) <= 0x7FFFFFFF &&
        bigEndian(file, 20) <= 0x7FFFFFFF)
      return {static_cast<int>(bigEndian(file, 16)), static_cast<int>(bigEndian(file, 20))};
    const PngImage png = decodePng(file, source);  // throws for what is not a PNG
    return {png.width, png.height};
  }
  const VImage image = openWithVips(file, source);
  return {image.width(), image.height()};
}

LoadedPicture loadPicture(std::span<const std::uint8_t> file, const std::string& source, std::optional<Fit> fit) {
  const PictureSize size = pictureSize(file, source);
  LoadedPicture out;
  out.sourceWidth = size.width;
  out.sourceHeight = size.height;
  // A picture of this size goes through unchanged whatever `fit` says, so --fit pad adds no bars
  // to it.
  const bool screenSized = size.width == kGameWidth && size.height == kGameHeight;
  if (!screenSized && !fit)
    throw Error(source + " is " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                ", the screen 320x200: fit it with --fit crop, pad or stretch (or keep its size with --fit none)");
  // `*fit` is read only for other sizes, and for those the check above has made sure that it is
  // set.
  if (screenSized || *fit == Fit::none) {
    if (formatOf(file) == Format::png) {
      // decodePng rather than libvips, so that a palette PNG still has its indices when
      // pictureFromPng gets it.
      out.image = decodePng(file, source);
      return out;
    }
    checkedSize(size.width, size.height, kMostPixels, source);
    if (size.width > kLongestPcxLine)
      throw Error(source + " is " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                  "; a PCX line holds at most " + std::to_string(kLongestPcxLine) + " pixels");
    try {
      // Errors from openWithVips and rgbaOf already name the source and pass this handler by; it
      // catches what toSrgb throws.
      out.image = rgbaOf(toSrgb(openWithVips(file, source)), source);
    } catch (const vips::VError& e) {
      throw Error(source + ": cannot read the picture: " + vipsMessage(e));
    }
    return out;
  }

  // The limit is on the picture as read, not on the 320x200 result. From here on PNGs go through
  // libvips too, so a palette PNG becomes true colour.
  checkedSize(size.width, size.height, kMostFittedPixels, source);
  const double w = size.width, h = size.height;
  // The screen's pixels are 1.2 times as tall as wide: a square picture fitted into 320x240
  // is squeezed into 200 rows.
  constexpr double kSqueeze = double{kGameHeight} / kSquareHeight;
  try {
    VImage image = toSrgb(openWithVips(file, source));
    switch (*fit) {
      case Fit::crop: {
        // The larger scale makes the picture cover the screen both ways. 640x400 gives max(0.5,
        // 0.6) = 0.6, so 384 columns and 400 * 0.6 * 200/240 = 200 rows, and `exactly` cuts 32
        // columns from each side.
        const double scale = std::max(kGameWidth / w, kSquareHeight / h);
        image = exactly(resized(image, scale, scale * kSqueeze), kGameWidth, kGameHeight);
        break;
      }
      case Fit::stretch:
        image = exactly(resized(image, kGameWidth / w, kGameHeight / h), kGameWidth, kGameHeight);
        break;
      case Fit::pad: {
        // The smaller scale keeps the whole picture visible. 640x400 gives 0.5, a box of 320
        // columns and 166.7, rounded to 167, rows, with bars of 16 rows above and 17 below.
        const double scale = std::min(kGameWidth / w, kSquareHeight / h);
        const int boxWidth = std::clamp(static_cast<int>(std::lround(w * scale)), 1, kGameWidth);
        // A very flat picture would round to no rows: 10000x10 comes to 0.27 and is raised to 1.
        const int boxHeight = std::clamp(static_cast<int>(std::lround(h * scale * kSqueeze)), 1, kGameHeight);
        const int left = (kGameWidth - boxWidth) / 2, top = (kGameHeight - boxHeight) / 2;
        std::vector<double> black(static_cast<std::size_t>(image.bands()), 0.0);
        // The bars are opaque, or rgbaOf would report transparency that the picture does not have.
        if (image.bands() == 4) black[3] = 255;
        // Scaled to the rounded box, not by `scale`, so that `exactly` has at most a rounding to
        // put right.
        image = exactly(resized(image, boxWidth / w, boxHeight / h), boxWidth, boxHeight)
                    .embed(left, top, kGameWidth, kGameHeight,
                           VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set("background", black));
        // Everything starts as bar and the box is then cleared; with the 167 rows above, rows 16
        // to 182 become 0.
        out.bars.assign(static_cast<std::size_t>(kGameWidth) * kGameHeight, 1);
        for (int y = top; y < top + boxHeight; ++y) std::fill_n(out.bars.begin() + y * kGameWidth + left, boxWidth, 0);
        break;
      }
      case Fit::none: break;
    }
    out.image = rgbaOf(image, source);
  } catch (const vips::VError& e) {
    throw Error(source + ": cannot fit the picture: " + vipsMessage(e));
  }
  return out;
}

pc::Picture squarePixels(const Picture& picture) {
  // Needed here because no file is opened through openWithVips on this path.
  startVips();
  pc::Picture out;
  out.width = picture.width;
  out.height = static_cast<int>(std::lround(picture.height * double{kSquareHeight} / kGameHeight));
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  // Indices cannot be blended, as neighbouring numbers may be unrelated colours, so they become
  // RGB before resampling.
  for (std::uint8_t i : picture.pixels) rgb.insert(rgb.end(), picture.palette[i].begin(), picture.palette[i].end());
  try {
    // libvips does not copy this memory, so `rgb` has to stay alive and unchanged until rgbaOf has
    // run.
    const VImage source =
        VImage::new_from_memory(rgb.data(), rgb.size(), picture.width, picture.height, 3, VIPS_FORMAT_UCHAR);
    // Only the height changes, from 200 to 240 rows for a screen; the scale comes from the rounded
    // height, so other sizes match `out` as well.
    const VImage image =
        exactly(resized(source, 1.0, static_cast<double>(out.height) / picture.height), out.width, out.height);
    const PngImage rgba = rgbaOf(image, "the picture");
    // Three of each four bytes are kept, as the alpha from rgbaOf is 255 throughout.
    out.pixels.reserve(rgba.pixels.size() / 4 * 3);
    for (std::size_t i = 0; i < rgba.pixels.size(); i += 4)
      out.pixels.insert(out.pixels.end(), rgba.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                        rgba.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
  } catch (const vips::VError& e) {
    throw Error("cannot resample the picture: " + vipsMessage(e));
  }
  return out;
}

}  // namespace pcxtool
