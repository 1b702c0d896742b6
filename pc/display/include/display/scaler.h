// Fitting the screen to a window as a CRT shows it, for backends that draw into a framebuffer.
// The picture's place is display/placement.h's; the scaler's rooms are the row kernels
// (display/rowkernels.h, display/rowspread.h), the cache of scaled rows (display/rowcache.h) and
// the palette it tracks (display/palettewatch.h).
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

#include <cstdint>
#include <vector>

#include "display/palettewatch.h"
#include "display/picture.h"
#include "display/pixellayout.h"
#include "display/placement.h"
#include "display/rowcache.h"
#include "display/rowspread.h"
#include "display/screen.h"

namespace pc {

// Scales pictures into a 32-bit framebuffer, spreading rows across `kSpread`'s way (the same
// pixels either way). It remembers the picture it drew last, so that the next call redraws only
// the rows that changed, and each row scaled across (ScaledRows); it keeps its tables between
// calls, so a run of frames of one size at one place costs no allocation.
template <Spread kSpread>
class BasicPictureScaler {
 public:
  explicit BasicPictureScaler(Scaling scaling = Scaling::Sharp) : scaling_(scaling) {}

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
  void prepare(int sourceWidth, int sourceHeight, PictureRect rect);
  // Takes the picture's kind, layout and palette, and its rows into the cache.
  void take(const Picture& image, PixelLayout layout, bool redrawAll);
  // Source row `source` scaled across into `out`.
  void scaleRow(const std::uint8_t* source, PixelLayout layout, std::uint32_t* out);
  // Picture row `y` drawn at `out` when a source row it shows changed; whether it was.
  bool drawRow(int y, std::uint8_t* out);

  Scaling scaling_;
  bool prepared_ = false;
  int sourceWidth_ = -1, sourceHeight_ = -1;
  PictureRect rect_{};
  PixelLayout layout_{};
  bool indexed_ = false;  // whether the picture drawn last was indexed
  Axis rows_;             // down the picture
  RowSpreader<kSpread> spreader_;
  ScaledRows cache_;
  PaletteWatch palette_;
  std::vector<std::int16_t> shades_;     // each picture row's scanline brightness (crt; else 0)
  bool pastCache_ = false;               // whether the rows are shaded past the cache
  std::vector<std::uint32_t> unbeamed_;  // crt: one source row before the beam blends it across
};

extern template class BasicPictureScaler<Spread::WholeStores>;
extern template class BasicPictureScaler<Spread::PixelByPixel>;

// The scaler of this build.
using PictureScaler = BasicPictureScaler<kBuildSpread>;

}  // namespace pc
