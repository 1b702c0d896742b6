#include "display/scaler.h"

#include <algorithm>
#include <cstring>

namespace pc {

PictureRect fitPicture(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // 4:3 by width, or by height when the area is wider than 4:3.
  PictureRect r;
  if (static_cast<long long>(width) * 3 <= static_cast<long long>(height) * 4) {
    r.width = width;
    r.height = static_cast<int>(static_cast<long long>(width) * 3 / 4);
  } else {
    r.height = height;
    r.width = static_cast<int>(static_cast<long long>(height) * 4 / 3);
  }
  r.width = std::max(r.width, 1);
  r.height = std::max(r.height, 1);
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

WindowSize defaultWindowSize(int width, int height) {
  const int scale = std::max(1, std::min(width * 3 / 4 / 320, height * 3 / 4 / 240));
  return {320 * scale, 240 * scale};
}

void PictureScaler::prepare(int sourceWidth, int sourceHeight, PictureRect rect) {
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  rect_ = rect;
  // The source pixel under the centre of each target pixel.
  const auto map = [](std::vector<int>& out, int target, int source) {
    out.resize(static_cast<std::size_t>(target));
    for (int i = 0; i < target; ++i) out[i] = static_cast<int>((2LL * i + 1) * source / (2LL * target));
  };
  map(columns_, rect.width, sourceWidth);
  map(rows_, rect.height, sourceHeight);
  packed_.resize(static_cast<std::size_t>(sourceWidth));
  last_.clear();
}

PictureRect PictureScaler::draw(const RgbImage& image, PixelLayout layout, std::uint8_t* pixels, int pitch,
                                PictureRect rect, bool redrawAll) {
  if (rect.width <= 0 || rect.height <= 0 || image.width <= 0 || image.height <= 0) return {};
  const std::size_t sourceRowBytes = static_cast<std::size_t>(image.width) * 3;
  if (image.rgb.size() < sourceRowBytes * image.height) return {};
  if (image.width != sourceWidth_ || image.height != sourceHeight_ || !(rect == rect_))
    prepare(image.width, image.height, rect);
  if (!(layout == layout_)) last_.clear();
  layout_ = layout;
  const bool all = redrawAll || last_.size() != image.rgb.size();

  const std::size_t rowBytes = static_cast<std::size_t>(rect.width) * 4;
  int top = -1, bottom = -1;
  int sourceRow = -1;                // the source row of the picture rows being drawn
  bool changed = false;              // whether it differs from the one drawn last time
  std::uint8_t* firstRow = nullptr;  // the first picture row drawn from it
  for (int y = 0; y < rect.height; ++y) {
    if (rows_[y] != sourceRow) {
      sourceRow = rows_[y];
      const std::uint8_t* source = image.rgb.data() + sourceRowBytes * sourceRow;
      firstRow = nullptr;
      changed = all;
      if (!all) {
        std::uint8_t* kept = last_.data() + sourceRowBytes * sourceRow;
        changed = std::memcmp(source, kept, sourceRowBytes) != 0;
        if (changed) std::memcpy(kept, source, sourceRowBytes);
      }
      if (changed) {
        for (int x = 0; x < image.width; ++x) {
          const std::uint8_t* p = source + static_cast<std::size_t>(x) * 3;
          packed_[x] = (std::uint32_t{p[0]} << layout.redShift) | (std::uint32_t{p[1]} << layout.greenShift) |
                       (std::uint32_t{p[2]} << layout.blueShift) | layout.fixedBits;
        }
      }
    }
    if (!changed) continue;
    std::uint8_t* row =
        pixels + static_cast<std::ptrdiff_t>(rect.y + y) * pitch + static_cast<std::ptrdiff_t>(rect.x) * 4;
    if (firstRow) {
      std::memcpy(row, firstRow, rowBytes);  // a taller pixel: the same row again
    } else {
      auto* out = reinterpret_cast<std::uint32_t*>(row);
      const int* columns = columns_.data();
      const std::uint32_t* packed = packed_.data();
      for (int x = 0; x < rect.width; ++x) out[x] = packed[columns[x]];
      firstRow = row;
    }
    if (top < 0) top = y;
    bottom = y + 1;
  }
  if (all) last_ = image.rgb;
  if (top < 0) return {};
  return {rect.x, rect.y + top, rect.width, bottom - top};
}

}  // namespace pc
