// The one shape pictures take in the system: the screen as the renderer draws it, what a window
// or the page shows, the recorders' frames, screenshots, the program's icon. The PNG writer reads
// a PictureView of one, so nothing is copied on the way to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hardware/vga.h"

namespace pc {

// An indexed picture (one palette index a pixel, `palette` not empty) or an RGB one (three
// bytes a pixel, red, green, blue; `palette` empty). Rows top to bottom, no padding.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb8> palette;

  bool indexed() const { return !palette.empty(); }
  std::size_t bytesPerPixel() const { return indexed() ? 1 : 3; }
  // The colour of the pixel at (x, y), which must be inside the picture.
  Rgb8 at(int x, int y) const {
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    if (indexed()) return palette[pixels[i]];
    return {pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]};
  }
  friend bool operator==(const Picture&, const Picture&) = default;
};

// A picture's pixels and palette, borrowed from a Picture or from wherever they are kept; the
// same layout as Picture's.
struct PictureView {
  int width = 0, height = 0;
  std::span<const std::uint8_t> pixels;
  std::span<const Rgb8> palette;

  PictureView() = default;
  PictureView(int width_, int height_, std::span<const std::uint8_t> pixels_, std::span<const Rgb8> palette_ = {})
      : width(width_), height(height_), pixels(pixels_), palette(palette_) {}
  PictureView(const Picture& picture)  // NOLINT(google-explicit-constructor): a view of it
      : width(picture.width), height(picture.height), pixels(picture.pixels), palette(picture.palette) {}

  bool indexed() const { return !palette.empty(); }
  // Whether the view is a picture: at least one pixel each way, as many bytes as its pixels
  // take, at most 256 colours and no index past them.
  bool wellFormed() const;
};

// Whether two well-formed pictures show the same colour at every pixel (pictures of different
// sizes never do).
bool looksAlike(const Picture& a, const Picture& b);

}  // namespace pc
