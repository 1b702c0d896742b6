// Fitting the screen to a window as a CRT shows it, for backends that draw into a framebuffer.
//
// A VGA monitor shows both modes as the same 4:3 picture: 320x200 pixels are 1.2 times as tall
// as wide, 720x400 ones 1.35 times. The picture is the largest 4:3 rectangle that fits the
// window, centred, with black bars beside or above and below it. Pixels stay sharp: every
// framebuffer pixel shows the emulated pixel its centre falls on (nearest neighbour, no blending),
// so at an integer scale (e.g. 320x200 in 960x720: 3 by 3.6) every emulated pixel is a block
// of whole framebuffer pixels, and neighbouring blocks differ by at most one pixel in size.
#pragma once

#include <cstdint>
#include <vector>

#include "display/screen.h"

namespace pc {

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};

// The largest 4:3 rectangle inside a `width` x `height` area, centred (empty for an empty area).
PictureRect fitPicture(int width, int height);

struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};

// A window size for a desktop whose usable area is `width` x `height`: 320x240 times the largest
// whole factor that keeps the window within three quarters of the area either way, at least 1
// (so mode 13h's pixels are whole framebuffer pixels wide).
WindowSize defaultWindowSize(int width, int height);

// Where red, green and blue go in a 32-bit framebuffer pixel; `fixedBits` are always set (an
// opaque alpha channel).
struct PixelLayout {
  int redShift = 16, greenShift = 8, blueShift = 0;
  std::uint32_t fixedBits = 0;
  bool operator==(const PixelLayout&) const = default;
};

// Scales pictures into a 32-bit framebuffer. It remembers the picture it drew last, so that
// the next call redraws only the rows that changed, and keeps its tables between calls, so a
// run of frames of one size at one place costs no allocation.
class PictureScaler {
 public:
  // Draws `image` into `rect` of the framebuffer at `pixels` (rows `pitch` bytes apart). Rows
  // whose source row is the same as in the last call are left alone, unless `redrawAll` or the
  // image's size, the layout or the rect differ; pass `redrawAll` whenever the framebuffer may
  // no longer hold the last picture. Returns the band of framebuffer rows written, as a rect
  // across the picture's width (empty when nothing changed).
  PictureRect draw(const RgbImage& image, PixelLayout layout, std::uint8_t* pixels, int pitch, PictureRect rect,
                   bool redrawAll);

 private:
  void prepare(int sourceWidth, int sourceHeight, PictureRect rect);

  int sourceWidth_ = -1, sourceHeight_ = -1;
  PictureRect rect_{};
  PixelLayout layout_{};
  std::vector<int> columns_;           // source column of each picture column
  std::vector<int> rows_;              // source row of each picture row
  std::vector<std::uint8_t> last_;     // the source picture drawn last
  std::vector<std::uint32_t> packed_;  // one source row in framebuffer pixels
};

}  // namespace pc
