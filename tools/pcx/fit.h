// Pictures of the common formats in (PNG, JPEG, WebP, GIF, BMP, TIFF), fitted to the title
// screen, and PCX pictures out as the monitor shows them; the resampling and the readers other
// than PNG are libvips'.
//
// The screen is 320x200, shown on a 4:3 monitor: each of its pixels is 1.2 times as tall as it
// is wide, so a picture with square pixels looks right on it when it is first fitted into
// 320x240 and then squeezed to 200 rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/picture.h"
#include "tools/pcx/pcxfile.h"
#include "tools/pcx/pngfile.h"
#include "tools/pcx/topcx.h"

namespace pcxtool {

// The screen as square pixels: the 4:3 box a 320x200 picture fills on the monitor.
inline constexpr int kSquareHeight = 240;

// The size of the picture in `file` as it is shown (turned upright as its orientation tag
// says), read from its header without decoding its pixels; throws Error (naming `source`) for a
// file that is not of a format the tool reads, or of a picture without pixels.
PictureSize pictureSize(std::span<const std::uint8_t> file, const std::string& source);

// The largest picture that is fitted when its reader takes it a few rows at a time (PNG not
// interlaced, JPEG of one scan, TIFF), and the largest when the reader holds it whole
// (interlaced PNG, JPEG of several scans, as a progressive one is, WebP, GIF, BMP).
inline constexpr std::size_t kMostFittedPixels = std::size_t{1} << 28;
inline constexpr std::size_t kMostWholeFittedPixels = kMostPixels;
// The most scans a JPEG may have: its reader goes over the whole picture for each (a
// progressive JPEG has about ten).
inline constexpr std::size_t kMostJpegScans = 100;

// What loadPicture takes, by default the limits above.
struct PictureLimits {
  std::size_t fittedPixels = kMostFittedPixels;
  std::size_t wholeFittedPixels = kMostWholeFittedPixels;
  std::size_t jpegScans = kMostJpegScans;
};

// The picture in `file`, turned upright as its orientation tag says. A picture of 320x200 (or
// any with Fit::none) is read at its size: a PNG as decodePng reads it (a palette PNG keeps its
// indices), any other as RGB(A). A picture of another size is fitted to 320x200 as `fit` says
// (colours on black where it is transparent) and is then RGB: without a fit it is refused, with
// an Error that names --fit. Throws Error (naming `source`, before any pixel is decoded) for a
// file that is not a readable picture of the formats above or is larger than the tool takes
// (kMostPixels, or to fit as `limits` says), or for a JPEG of more scans than `limits` allows.
LoadedPicture loadPicture(std::span<const std::uint8_t> file, const std::string& source, std::optional<Fit> fit,
                          const PictureLimits& limits = {});

// What the monitor shows of `picture` as square pixels: RGB, as wide and 1.2 times as tall
// (320x240 for the screen's 320x200), resampled with a Lanczos filter. Throws Error.
pc::Picture squarePixels(const Picture& picture);

}  // namespace pcxtool
