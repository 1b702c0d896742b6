// Fitting the screen to a window as a CRT shows it, for backends that draw into a framebuffer.
//
// A VGA monitor shows both modes as the same 4:3 picture: 320x200 pixels are 1.2 times as tall
// as wide, 720x400 ones 1.35 times. Four ways of scaling it (`Scaling`):
//   - sharp (the default): the largest 4:3 rectangle that fits the window, centred, with black
//     bars beside or above and below it. Every emulated pixel covers the same share of it
//     (e.g. 320x200 in 960x720: 3 by 3.6 framebuffer pixels); a framebuffer pixel shows the
//     emulated pixels it covers, blended by the part of its area each covers. An emulated pixel
//     is at least one framebuffer pixel (in a direction where it is not, the way is nearest),
//     so a framebuffer pixel covers at most two in each direction: inside a pixel the colour is
//     pure, and only the last fraction, across an edge, is blended. So every pixel looks the
//     same size, and edges stay crisp.
//   - nearest: the same rectangle; every framebuffer pixel shows the emulated pixel its centre
//     falls on (no blending), so neighbouring pixels may differ by one framebuffer pixel in size
//     (at 960x720, rows of 3 and 4).
//   - integer: whole factors only, so every pixel is a block of whole framebuffer pixels of one
//     size: square pixels, or the monitor's own shape where whole factors give it exactly (5 wide
//     by 6 tall in mode 13h, 20 by 27 in text mode), whichever picture is larger (at equal size
//     the monitor's shape); centred, with black bars. A window smaller than the screen itself
//     shows it as nearest does.
//   - crt: the monitor's look, in sharp's rectangle and with sharp's pixel geometry. The VGA
//     draws both modes as 400 lines (mode 13h's rows doubled), so the picture shows 400
//     scanlines, bright in the middle and dark between; the beam blends each pixel a little with
//     its neighbours across the row. The brightness is kept: over a whole line (and so over an
//     emulated pixel) the mean stays the pixel's colour, bright colours' lines widening instead
//     of clipping. Where the window has fewer than about two rows a line, the lines fade out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "display/screen.h"

namespace pc {

enum class Scaling { Sharp, Nearest, Integer, Crt };

// The lines a VGA monitor draws of either mode.
inline constexpr int kCrtLines = 400;

// The names the options and the settings file use: "sharp", "nearest", "integer", "crt".
std::string_view scalingName(Scaling scaling);
std::optional<Scaling> parseScaling(std::string_view name);
// The way after `scaling` in the order above (crt is followed by sharp).
Scaling nextScaling(Scaling scaling);

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};

// The largest 4:3 rectangle inside a `width` x `height` area, centred (empty for an empty area).
PictureRect fitPicture(int width, int height);

// Where a screen of `sourceWidth` x `sourceHeight` goes in a `width` x `height` area, scaled
// `scaling`'s way (see above).
PictureRect placePicture(Scaling scaling, int sourceWidth, int sourceHeight, int width, int height);

// Where red, green and blue go in a 32-bit framebuffer pixel, each a whole byte (shifts of 0, 8,
// 16 or 24); `fixedBits` are always set (an opaque alpha channel).
struct PixelLayout {
  int redShift = 16, greenShift = 8, blueShift = 0;
  std::uint32_t fixedBits = 0;
  bool operator==(const PixelLayout&) const = default;
};

// Scales pictures into a 32-bit framebuffer. It remembers the picture it drew last, so that
// the next call redraws only the rows that changed, and each row scaled across, so that a row
// that only moved (a picture that scrolls) or repeats the row above it is not scaled again; it
// keeps its tables between calls, so a run of frames of one size at one place costs no
// allocation.
class PictureScaler {
 public:
  explicit PictureScaler(Scaling scaling = Scaling::Sharp) : scaling_(scaling) {}

  // How pictures are scaled from the next draw on. Integer scaling draws as nearest does: the
  // caller places it (placePicture) where whole factors fit.
  void setScaling(Scaling scaling);
  Scaling scaling() const { return scaling_; }

  // Draws `image`, an RGB or an indexed picture, into `rect` of the framebuffer at `pixels`
  // (rows `pitch` bytes apart). Rows whose source rows are the same as in the last call are left
  // alone, unless `redrawAll` or the image's size, kind or palette, the layout, the scaling or
  // the rect differ; pass `redrawAll` whenever the framebuffer may no longer hold the last
  // picture. An indexed picture and the RGB picture of its colours draw the same pixels.
  // Returns the band of framebuffer rows written, as a rect across the picture's width (empty
  // when nothing changed).
  PictureRect draw(const Picture& image, PixelLayout layout, std::uint8_t* pixels, int pitch, PictureRect rect,
                   bool redrawAll);

 private:
  // How one direction maps onto the source: for each framebuffer pixel, the source pixel it
  // starts in and the share (0-256) of the next one it covers.
  struct Axis {
    std::vector<int> source;
    std::vector<std::uint32_t> weight;
  };
  // Across a row, the framebuffer pixels of one source pixel: `copies` of its colour, then, if
  // `weight` is not 0, one pixel blended with the next source pixel's colour.
  struct Run {
    int source = 0, copies = 0;
    std::uint32_t weight = 0;
  };
  void prepare(int sourceWidth, int sourceHeight, PictureRect rect);
  void scaleRow(const std::uint8_t* source, PixelLayout layout, std::uint32_t* out);
  // Where source row `r` of the last picture drawn is scaled across: an old row whose scaled
  // row can be used again, found among the rows near `r` (a scrolling picture), or -1.
  int findOldRow(const std::uint8_t* source, int r);
  // Whether row `r` of the last picture, drawn again with the same pixels, looks as it did: it
  // shows no colour that the palette changed.
  bool keeps(int r) const;
  std::uint32_t* slotRow(int slot) { return scaled_.get() + static_cast<std::size_t>(slot) * rect_.width; }

  Scaling scaling_;
  bool prepared_ = false;
  int sourceWidth_ = -1, sourceHeight_ = -1;
  PictureRect rect_{};
  PixelLayout layout_{};
  Axis columns_, rows_;
  std::vector<Run> runs_;              // a row's runs, left to right
  std::vector<std::uint8_t> last_;     // the source picture drawn last
  std::vector<std::uint32_t> packed_;  // one source row in framebuffer pixels (and a pixel more)
  bool inOrder_ = false;                // spread in whole stores, each source pixel its own run, in order
  std::vector<std::uint16_t> edgeWeights_;  // then each run's weight, four times
  std::vector<std::uint32_t> edges_;   // and each source pixel blended with the next
  int storeWidth_ = 0;                 // how many pixels a run's colour is stored at once (0: one by one)
  std::size_t fastRuns_ = 0;           // how many leading runs are spread so
  // Scaled rows, each the picture's width: twice as many as the source has rows, so that a
  // draw always finds a slot that no row of the last picture uses. A source row's scaled row is
  // in slot_[row]; rows with the same pixels may share one.
  std::unique_ptr<std::uint32_t[]> scaled_;
  std::size_t scaledSize_ = 0;
  std::vector<int> slot_, newSlot_, freeSlots_;
  std::vector<std::uint8_t> used_;     // which slots the last picture's rows use
  int shift_ = 1;                      // how far the picture scrolled at the last row found moved
  std::vector<std::uint8_t> changed_;  // which source rows changed since the last draw
  std::vector<std::int16_t> shades_;   // crt: each picture row's scanline brightness
  std::vector<std::uint8_t> beam_;     // crt: one source row blended across
  bool indexed_ = false;               // whether the picture drawn last was indexed
  std::array<std::uint32_t, 256> colours_{};  // its palette in framebuffer pixels
  std::array<Rgb8, 256> rgbColours_{};         // and as it is
  std::vector<std::uint8_t> rgb_;      // crt: an indexed source row in RGB
  std::array<std::uint8_t, 256> moved_{};  // which entries this draw's palette changed
  bool anyMoved_ = false;
};

}  // namespace pc
