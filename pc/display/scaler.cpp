#include "display/scaler.h"

#include "display/dirtyrows.h"
#include "display/rowkernels.h"

namespace pc {

namespace {

// The largest picture whose rows crt shades through the cache (about 2360x1770): one larger
// would not stay in the last-level cache of many processors until it is shown, and its rows are
// written past it (display/rowkernels.h).
constexpr std::size_t kCachedPicture = std::size_t{16} << 20;

}  // namespace

template <Spread kSpread>
void BasicPictureScaler<kSpread>::setScaling(Scaling scaling) {
  if (scaling != scaling_) prepared_ = false;
  scaling_ = scaling;
}

template <Spread kSpread>
void BasicPictureScaler<kSpread>::prepare(int sourceWidth, int sourceHeight, PictureRect rect) {
  prepared_ = true;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  rect_ = rect;
  const bool blended = scaling_ == Scaling::Sharp || scaling_ == Scaling::Crt;
  Axis columns;  // needed only as runs
  mapAxis(columns, rect.width, sourceWidth, blended);
  mapAxis(rows_, rect.height, sourceHeight, blended);
  shades_.assign(static_cast<std::size_t>(rect.height), 0);
  if (scaling_ == Scaling::Crt) scanlineShades(sourceHeight, shades_);
  pastCache_ = scaling_ == Scaling::Crt && static_cast<std::size_t>(rect.width) * rect.height * 4 > kCachedPicture;
  spreader_.prepare(columns, sourceWidth, blended);
  unbeamed_.resize(static_cast<std::size_t>(sourceWidth));
  cache_.resize(sourceHeight, rect.width);
}

template <Spread kSpread>
void BasicPictureScaler<kSpread>::scaleRow(const std::uint8_t* source, PixelLayout layout, std::uint32_t* out) {
  const auto width = static_cast<std::size_t>(sourceWidth_);
  std::uint32_t* packed = spreader_.source();
  // crt's beam works on the row's framebuffer pixels, each colour a byte of its own.
  const bool beam = scaling_ == Scaling::Crt && width > 1;
  std::uint32_t* colours = beam ? unbeamed_.data() : packed;
  if (indexed_) {
    lookUpRow(source, width, palette_.colours(), colours);
  } else {
    packRow(source, width, layout, colours);
  }
  if (beam) beamRow(colours, width, packed);
  spreader_.spread(out);
}

template <Spread kSpread>
void BasicPictureScaler<kSpread>::take(const Picture& image, PixelLayout layout, bool redrawAll) {
  if (!(layout == layout_) || image.indexed() != indexed_) cache_.forget();
  layout_ = layout;
  indexed_ = image.indexed();
  // Another palette is another picture in every row that shows a changed entry.
  palette_.take(image, layout);
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * image.bytesPerPixel();
  cache_.update(image.pixels.data(), rowBytes, redrawAll, palette_);
  for (int r = 0; r < image.height; ++r)
    if (cache_.fresh(r)) scaleRow(image.pixels.data() + rowBytes * r, layout, cache_.scaled(r));
}

// A picture row from its source row, or blended from two; a row blended with a row of the same
// pixels is that row.
template <Spread kSpread>
bool BasicPictureScaler<kSpread>::drawRow(int y, std::uint8_t* out) {
  const int a = rows_.source[y];
  const std::uint32_t w = rows_.weight[y];
  if (!cache_.changed(a) && !(w > 0 && cache_.changed(a + 1))) return false;
  const auto bytes = static_cast<std::size_t>(rect_.width) * 4;
  const auto* upper = reinterpret_cast<const std::uint8_t*>(cache_.scaled(a));
  if (w == 0 || cache_.sameSlot(a, a + 1)) {
    shadeRow(upper, out, bytes, shades_[y], pastCache_);
  } else {
    blendRows(upper, reinterpret_cast<const std::uint8_t*>(cache_.scaled(a + 1)), out, bytes, w);
    shadeRow(out, out, bytes, shades_[y], pastCache_);
  }
  return true;
}

template <Spread kSpread>
PictureRect BasicPictureScaler<kSpread>::draw(const Picture& image, PixelLayout layout, std::uint8_t* pixels, int pitch,
                                              PictureRect rect, bool redrawAll) {
  if (rect.width <= 0 || rect.height <= 0 || image.width <= 0 || image.height <= 0) return {};
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * image.bytesPerPixel();
  if (image.pixels.size() < rowBytes * image.height || image.palette.size() > 256) return {};
  if (!prepared_ || image.width != sourceWidth_ || image.height != sourceHeight_ || !(rect == rect_))
    prepare(image.width, image.height, rect);
  take(image, layout, redrawAll);
  std::uint8_t* const first =
      pixels + static_cast<std::ptrdiff_t>(rect.y) * pitch + static_cast<std::ptrdiff_t>(rect.x) * 4;
  DirtyRows dirty;
  for (int y = 0; y < rect.height; ++y)
    if (drawRow(y, first + static_cast<std::ptrdiff_t>(y) * pitch)) dirty.add(y);
  if (pastCache_) finishStreaming();
  const RowBand band = dirty.band();
  if (band.rows == 0) return {};
  return {rect.x, rect.y + band.top, rect.width, band.rows};
}

template class BasicPictureScaler<kBuildSpread>;
#ifndef __EMSCRIPTEN__
template class BasicPictureScaler<Spread::PixelByPixel>;
#endif

}  // namespace pc
