#include "display/scaler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace pc {

namespace {

constexpr std::string_view kScalingNames[] = {"sharp", "nearest", "integer", "crt"};
constexpr int kScalings = 4;
// How far up or down a changed row is looked for among the last picture's rows, and how many
// rows in a row may find nothing before the search stops for the rest of the picture.
constexpr int kScrollSearch = 8;
constexpr int kFruitlessSearches = 8;

// The lines a monitor draws of a screen `height` rows tall: the VGA doubles the 200 rows of mode
// 13h into 400 lines; a text screen is 400 lines already.
int scanlines(int height) { return height * std::max(1, kCrtLines / std::max(height, 1)); }

// Row `y` of a picture `height` rows tall across `lines` scanlines: the beam's brightness
// averaged over the row, from -128 (the dark gap between lines) to 128 (a line's middle). The
// beam across one line is 1 - cos(2 pi u) at u from 0 to 1, whose mean is 0, so a row that spans
// whole lines is 0.
std::int16_t scanlineShade(int y, int height, int lines) {
  constexpr double kTau = 6.283185307179586;
  const double u0 = static_cast<double>(y) * lines / height, u1 = static_cast<double>(y + 1) * lines / height;
  const double mean = -(std::sin(kTau * u1) - std::sin(kTau * u0)) / (kTau * (u1 - u0));
  return static_cast<std::int16_t>(std::lround(128 * mean));
}

// The loops over whole framebuffer rows take this many bytes at a time. On x86-64 they are built
// twice, for AVX2 (whose registers hold such a chunk's 16-bit lanes in two) and for any
// processor, the one chosen as the program starts.
#if defined(__x86_64__) && defined(__GNUC__)
#define ROW_LOOP [[gnu::target_clones("avx2", "default")]]
constexpr std::size_t kChunk = 32;
#else
#define ROW_LOOP
constexpr std::size_t kChunk = 16;
#endif
using Chunk = std::uint8_t __attribute__((vector_size(kChunk)));

// Rows spread across from their source pixels in whole stores, with the pixels between source
// pixels blended four at a time; the page's build leaves this out (its weight counts for more
// there, and the page scales this way only for crt) and spreads them one pixel at a time, to
// the same pixels.
#ifdef __EMSCRIPTEN__
constexpr bool kFastSpread = false;
#else
constexpr bool kFastSpread = true;
#endif

// The scanline's brightness put on `bytes` bytes of a row from `from` into `to` (which may be
// the same): each byte v becomes v + shade / 128 * min(3/4 v, 255 - v), so a line's middle is up
// to 1.75 times as bright as the colour and its gap down to a quarter, while the mean over a line
// stays v and nothing clips (a bright colour's lines spread, as a CRT's bright lines do). In
// 16-bit arithmetic, a chunk at a time.
ROW_LOOP void shadeRow(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, std::int16_t shade) {
  if (shade == 0) {
    if (from != to) std::memcpy(to, from, bytes);
    return;
  }
  using Words = std::int16_t __attribute__((vector_size(2 * kChunk)));
  std::size_t i = 0;
  for (; i + kChunk <= bytes; i += kChunk) {
    Chunk x;
    std::memcpy(&x, from + i, kChunk);
    const Words v = __builtin_convertvector(x, Words);
    const Words dim = (v * 3) >> 2, room = 255 - v;
    const Words reach = dim < room ? dim : room;
    const Chunk result = __builtin_convertvector(v + ((reach * shade + 64) >> 7), Chunk);
    std::memcpy(to + i, &result, kChunk);
  }
  for (; i < bytes; ++i) {
    const int v = from[i];
    const int reach = std::min((v * 3) >> 2, 255 - v);
    to[i] = static_cast<std::uint8_t>(v + ((reach * shade + 64) >> 7));
  }
}

// `a` and `b` mixed byte by byte, `w` / 256 of `b` (w from 0 to 256), rounded.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t keep = 256 - w;
  const std::uint32_t low = (((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * w + 0x00800080) >> 8) & 0x00FF00FF;
  const std::uint32_t high = (((a >> 8) & 0x00FF00FF) * keep + ((b >> 8) & 0x00FF00FF) * w + 0x00800080) & 0xFF00FF00;
  return low | high;
}

// Rows `a` and `b` of `bytes` bytes mixed byte by byte into `out`, `w` / 256 of `b`, rounded: in
// 16-bit arithmetic (255 * 256 + 128 fits), a chunk at a time in the compiler's vector types.
ROW_LOOP void blendRows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t bytes,
                        std::uint32_t w) {
  using Words = std::uint16_t __attribute__((vector_size(2 * kChunk)));
  const auto weight = static_cast<std::uint16_t>(w), keep = static_cast<std::uint16_t>(256 - w);
  std::size_t i = 0;
  for (; i + kChunk <= bytes; i += kChunk) {
    Chunk x, y;
    std::memcpy(&x, a + i, kChunk);
    std::memcpy(&y, b + i, kChunk);
    const Words mixed =
        (__builtin_convertvector(x, Words) * keep + __builtin_convertvector(y, Words) * weight + 128) >> 8;
    const Chunk result = __builtin_convertvector(mixed, Chunk);
    std::memcpy(out + i, &result, kChunk);
  }
  for (; i < bytes; ++i)
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * keep + b[i] * weight + 128) >> 8);
}

// Each of the `count` pixels at `packed` mixed with the next, byte by byte, `weights` / 256 of
// it (four lanes a pixel), into `out`: four pixels at a time, reading up to a pixel past the
// last four.
[[maybe_unused]] void blendNext(const std::uint32_t* packed, const std::uint16_t* weights, std::uint32_t* out, std::size_t count) {
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  using Words = std::uint16_t __attribute__((vector_size(32)));
  for (std::size_t i = 0; i < count; i += 4) {
    Bytes x, y;
    Words w;
    std::memcpy(&x, packed + i, 16);
    std::memcpy(&y, packed + i + 1, 16);
    std::memcpy(&w, weights + i * 4, 32);
    const Words mixed =
        (__builtin_convertvector(x, Words) * (256 - w) + __builtin_convertvector(y, Words) * w + 128) >> 8;
    const Bytes result = __builtin_convertvector(mixed, Bytes);
    std::memcpy(out + i, &result, 16);
  }
}

// The runs from `run` to `end` spread into `out`: each run's colour stored `kStore` times at
// once (the excess written over by what follows), then its blended pixel (from `edges` when
// the runs are in order).
template <int kStore>
std::uint32_t* spreadRuns(const std::uint32_t* packed, const std::uint32_t* edges, bool inOrder, const auto* run,
                          const auto* end, std::uint32_t* out) {
  using Pixels = std::uint32_t __attribute__((vector_size(16)));
  for (; run != end; ++run) {
    const std::uint32_t colour = packed[run->source];
    const Pixels four = {colour, colour, colour, colour};
    for (int i = 0; i < kStore; i += 4) std::memcpy(out + i, &four, 16);
    out += run->copies;
    if (run->weight != 0) *out++ = inOrder ? edges[run->source] : blend(colour, packed[run->source + 1], run->weight);
  }
  return out;
}

PictureRect centred(int width, int height, int areaWidth, int areaHeight) {
  return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

}  // namespace

std::string_view scalingName(Scaling scaling) { return kScalingNames[static_cast<int>(scaling)]; }

std::optional<Scaling> parseScaling(std::string_view name) {
  for (int i = 0; i < kScalings; ++i)
    if (name == kScalingNames[i]) return static_cast<Scaling>(i);
  return std::nullopt;
}

Scaling nextScaling(Scaling scaling) { return static_cast<Scaling>((static_cast<int>(scaling) + 1) % kScalings); }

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
  return centred(r.width, r.height, width, height);
}

PictureRect placePicture(Scaling scaling, int sourceWidth, int sourceHeight, int width, int height) {
  if (scaling != Scaling::Integer || sourceWidth <= 0 || sourceHeight <= 0 || width < sourceWidth ||
      height < sourceHeight)
    return fitPicture(width, height);
  // Square pixels: one factor both ways.
  const int square = std::min(width / sourceWidth, height / sourceHeight);
  // The monitor's shape: a pixel 3/4 of the picture's height per row over 1/4 per column, i.e.
  // tall / wide = 3 * sourceWidth / (4 * sourceHeight), in lowest terms.
  const long long tallness = 3LL * sourceWidth, wideness = 4LL * sourceHeight;
  const long long common = std::gcd(tallness, wideness);
  const long long wide = wideness / common, tall = tallness / common;
  const long long shaped = std::min(width / (sourceWidth * wide), height / (sourceHeight * tall));
  const long long squareArea = static_cast<long long>(square) * square;
  if (shaped > 0 && shaped * shaped * wide * tall >= squareArea)
    return centred(static_cast<int>(sourceWidth * wide * shaped), static_cast<int>(sourceHeight * tall * shaped), width,
                   height);
  return centred(sourceWidth * square, sourceHeight * square, width, height);
}

void PictureScaler::setScaling(Scaling scaling) {
  if (scaling != scaling_) prepared_ = false;
  scaling_ = scaling;
}

void PictureScaler::prepare(int sourceWidth, int sourceHeight, PictureRect rect) {
  prepared_ = true;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  rect_ = rect;
  const bool blended = scaling_ == Scaling::Sharp || scaling_ == Scaling::Crt;
  const auto map = [blended](Axis& axis, int target, int source) {
    axis.source.resize(static_cast<std::size_t>(target));
    axis.weight.assign(static_cast<std::size_t>(target), 0);
    for (int i = 0; i < target; ++i) {
      if (!blended || target < source) {
        // The source pixel under the centre of the target pixel.
        axis.source[i] = static_cast<int>((2LL * i + 1) * source / (2LL * target));
        continue;
      }
      // In units of 1 / (source * target) of the picture: target pixel i spans
      // [i * source, (i + 1) * source), source pixel a spans [a * target, (a + 1) * target). A
      // source pixel is at least as long as a target one, so at most the next one begins inside.
      const long long begins = static_cast<long long>(i) * source;
      const long long first = begins / target;
      const long long overlap = begins + source - (first + 1) * target;
      axis.source[i] = static_cast<int>(first);
      if (overlap > 0) axis.weight[i] = static_cast<std::uint32_t>((256 * overlap + source / 2) / source);
    }
  };
  map(columns_, rect.width, sourceWidth);
  map(rows_, rect.height, sourceHeight);
  shades_.assign(static_cast<std::size_t>(rect.height), 0);
  if (scaling_ == Scaling::Crt) {
    const int lines = scanlines(sourceHeight);
    for (int y = 0; y < rect.height; ++y) shades_[y] = scanlineShade(y, rect.height, lines);
  }
  // The columns as runs, one for each source pixel shown.
  runs_.clear();
  for (int x = 0; x < rect.width; ++x) {
    const int source = columns_.source[x];
    const std::uint32_t weight = columns_.weight[x];
    if (runs_.empty() || runs_.back().source != source || runs_.back().weight != 0) runs_.push_back({source, 0, 0});
    if (weight == 0) {
      ++runs_.back().copies;
    } else {
      runs_.back().weight = weight;
    }
  }
  const std::size_t padded = (static_cast<std::size_t>(sourceWidth) + 3) / 4 * 4;
  packed_.assign(padded + 1, 0);
  if constexpr (kFastSpread) {
    // The leading runs spread with stores of a fixed number of pixels, each store's excess
    // written over by the next run's: as many as leave the store inside the row.
    int widest = 0;
    for (const Run& run : runs_) widest = std::max(widest, run.copies);
    storeWidth_ = widest <= 4 ? 4 : widest <= 8 ? 8 : 0;
    fastRuns_ = 0;
    for (int x = 0; storeWidth_ > 0 && fastRuns_ < runs_.size() && x + storeWidth_ <= rect.width; ++fastRuns_)
      x += runs_[fastRuns_].copies + (runs_[fastRuns_].weight != 0);
    // When they are spread so and each source pixel has its own run, in order (sharp and crt,
    // never smaller than the picture): the pixels blended with their right neighbours four at a
    // time, before the row is spread.
    inOrder_ = fastRuns_ > 0 && blended && runs_.size() == static_cast<std::size_t>(sourceWidth);
    for (std::size_t k = 0; inOrder_ && k < runs_.size(); ++k) inOrder_ = runs_[k].source == static_cast<int>(k);
    edgeWeights_.assign(inOrder_ ? padded * 4 : 0, 0);
    for (std::size_t k = 0; k < edgeWeights_.size() / 4 && k < runs_.size(); ++k)
      for (std::size_t c = 0; c < 4; ++c) edgeWeights_[k * 4 + c] = static_cast<std::uint16_t>(runs_[k].weight);
    edges_.assign(inOrder_ ? padded : 0, 0);
  }
  beam_.resize(static_cast<std::size_t>(sourceWidth) * 3);
  rgb_.resize(static_cast<std::size_t>(sourceWidth) * 3);
  // Left unset: a slot is scaled into before any row uses it, and the pages of slots never used
  // are never touched.
  const std::size_t slotPixels = 2 * static_cast<std::size_t>(sourceHeight) * rect.width;
  if (slotPixels > scaledSize_) {
    scaled_.reset(new std::uint32_t[slotPixels]);  // default-initialised: left unset
    scaledSize_ = slotPixels;
  }
  slot_.assign(static_cast<std::size_t>(sourceHeight), 0);
  newSlot_.assign(static_cast<std::size_t>(sourceHeight), 0);
  used_.assign(2 * static_cast<std::size_t>(sourceHeight), 0);
  freeSlots_.clear();
  freeSlots_.reserve(2 * static_cast<std::size_t>(sourceHeight));
  last_.clear();
}

void PictureScaler::scaleRow(const std::uint8_t* source, PixelLayout layout, std::uint32_t* out) {
  if (indexed_ && scaling_ != Scaling::Crt) {
    for (int x = 0; x < sourceWidth_; ++x) packed_[x] = colours_[source[x]];
  } else {
    if (indexed_) {
      // The beam works on the colours: the row in RGB first.
      for (int x = 0; x < sourceWidth_; ++x) {
        const Rgb8& c = rgbColours_[source[x]];
        std::uint8_t* p = &rgb_[static_cast<std::size_t>(x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
      source = rgb_.data();
    }
    if (scaling_ == Scaling::Crt && sourceWidth_ > 1) {
      // The beam blends each pixel a little with its neighbours: 1/8 of each, 6/8 of its own
      // (the row's ends taken as repeated, so an even colour stays as it is).
      const std::size_t end = static_cast<std::size_t>(sourceWidth_) * 3;
      const auto mix = [&](std::size_t i, std::size_t left, std::size_t right) {
        beam_[i] = static_cast<std::uint8_t>((source[left] + 6u * source[i] + source[right] + 4) >> 3);
      };
      for (std::size_t i = 0; i < 3; ++i) mix(i, i, i + 3);
      for (std::size_t i = 3; i + 3 < end; ++i) mix(i, i - 3, i + 3);
      for (std::size_t i = end - 3; i < end; ++i) mix(i, i - 3, i);
      source = beam_.data();
    }
    for (int x = 0; x < sourceWidth_; ++x) {
      const std::uint8_t* p = source + static_cast<std::size_t>(x) * 3;
      packed_[x] = (std::uint32_t{p[0]} << layout.redShift) | (std::uint32_t{p[1]} << layout.greenShift) |
                   (std::uint32_t{p[2]} << layout.blueShift) | layout.fixedBits;
    }
  }
  const std::uint32_t* packed = packed_.data();
  const Run* run = runs_.data();
  const Run* const fastEnd = run + fastRuns_;
  const Run* const end = run + runs_.size();
  if constexpr (kFastSpread) {
    if (inOrder_) blendNext(packed, edgeWeights_.data(), edges_.data(), static_cast<std::size_t>(sourceWidth_));
    if (storeWidth_ == 4) out = spreadRuns<4>(packed, edges_.data(), inOrder_, run, fastEnd, out);
    if (storeWidth_ == 8) out = spreadRuns<8>(packed, edges_.data(), inOrder_, run, fastEnd, out);
  }
  for (run = fastEnd; run != end; ++run) {
    const std::uint32_t colour = packed[run->source];
    for (int i = 0; i < run->copies; ++i) *out++ = colour;
    if (run->weight != 0) *out++ = blend(colour, packed[run->source + 1], run->weight);
  }
}

bool PictureScaler::keeps(int r) const {
  if (!anyMoved_) return true;
  const std::uint8_t* row = last_.data() + static_cast<std::size_t>(sourceWidth_) * r;
  if (moved_[row[0]]) return false;
  // A row of one colour (the black between lines of text) at the speed of a compare.
  const std::size_t rest = static_cast<std::size_t>(sourceWidth_) - 1;
  if (std::memcmp(row, row + 1, rest) == 0) return true;
  // Eight pixels to a test.
  std::size_t x = 1;
  for (; x + 8 <= rest + 1; x += 8) {
    unsigned any = 0;
    for (std::size_t i = 0; i < 8; ++i) any |= moved_[row[x + i]];
    if (any) return false;
  }
  for (; x <= rest; ++x)
    if (moved_[row[x]]) return false;
  return true;
}

int PictureScaler::findOldRow(const std::uint8_t* source, int r) {
  const std::size_t rowBytes = static_cast<std::size_t>(sourceWidth_) * (indexed_ ? 1 : 3);
  const auto same = [&](int old) {
    return old >= 0 && old < sourceHeight_ && std::memcmp(source, last_.data() + rowBytes * old, rowBytes) == 0 &&
           keeps(old);
  };
  if (shift_ != 0 && same(r + shift_)) return r + shift_;
  for (int d = -kScrollSearch; d <= kScrollSearch; ++d) {
    if (d != 0 && d != shift_ && same(r + d)) {
      shift_ = d;
      return r + d;
    }
  }
  return -1;
}

PictureRect PictureScaler::draw(const Picture& image, PixelLayout layout, std::uint8_t* pixels, int pitch,
                                PictureRect rect, bool redrawAll) {
  if (rect.width <= 0 || rect.height <= 0 || image.width <= 0 || image.height <= 0) return {};
  const bool indexed = image.indexed();
  const std::size_t sourceRowBytes = static_cast<std::size_t>(image.width) * image.bytesPerPixel();
  if (image.pixels.size() < sourceRowBytes * image.height || image.palette.size() > 256) return {};
  if (!prepared_ || image.width != sourceWidth_ || image.height != sourceHeight_ || !(rect == rect_))
    prepare(image.width, image.height, rect);
  if (!(layout == layout_) || indexed != indexed_) last_.clear();
  layout_ = layout;
  indexed_ = indexed;
  bool all = redrawAll || last_.size() != sourceRowBytes * image.height;
  if (indexed) {
    // The palette as the framebuffer takes it (an index past it black): another palette is
    // another picture in every row.
    std::array<std::uint32_t, 256> colours;
    colours.fill(layout.fixedBits);
    rgbColours_.fill(Rgb8{});
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
      const Rgb8& c = image.palette[i];
      colours[i] = (std::uint32_t{c.r} << layout.redShift) | (std::uint32_t{c.g} << layout.greenShift) |
                   (std::uint32_t{c.b} << layout.blueShift) | layout.fixedBits;
      rgbColours_[i] = c;
    }
    // The entries whose colour changed: a row of the same indices that uses none of them
    // looks as it did.
    anyMoved_ = false;
    for (int i = 0; i < 256; ++i) {
      moved_[i] = colours[i] != colours_[i];
      anyMoved_ = anyMoved_ || moved_[i];
    }
    colours_ = colours;
  } else {
    anyMoved_ = false;
  }

  // The source rows that changed: each takes the scaled row of an old row with the same pixels
  // or of the row above it when it has its pixels, or is scaled anew into a slot that no old row
  // uses. A picture that changes all over (a palette fade) soon stops the search for old rows.
  const std::size_t width = static_cast<std::size_t>(rect.width);
  const int slots = 2 * image.height;
  changed_.assign(static_cast<std::size_t>(image.height), 0);
  used_.assign(static_cast<std::size_t>(slots), 0);
  if (!all)
    for (int r = 0; r < image.height; ++r) used_[slot_[r]] = 1;
  freeSlots_.clear();
  for (int s = slots - 1; s >= 0; --s)
    if (!used_[s]) freeSlots_.push_back(s);
  int searchesLeft = kFruitlessSearches;
  for (int r = 0; r < image.height; ++r) {
    const std::uint8_t* source = image.pixels.data() + sourceRowBytes * r;
    const bool sameIndices = !all && std::memcmp(source, last_.data() + sourceRowBytes * r, sourceRowBytes) == 0;
    if (sameIndices && keeps(r)) {
      newSlot_[r] = slot_[r];
      continue;
    }
    changed_[r] = 1;
    if (r > 0 && std::memcmp(source, source - sourceRowBytes, sourceRowBytes) == 0) {
      newSlot_[r] = newSlot_[r - 1];
      continue;
    }
    if (!all && searchesLeft > 0) {
      const int old = findOldRow(source, r);
      if (old >= 0) {
        newSlot_[r] = slot_[old];
        searchesLeft = kFruitlessSearches;
        continue;
      }
      --searchesLeft;
    }
    newSlot_[r] = freeSlots_.back();
    freeSlots_.pop_back();
    scaleRow(source, layout, slotRow(newSlot_[r]));
  }
  std::swap(slot_, newSlot_);
  if (all) {
    last_.assign(image.pixels.begin(), image.pixels.begin() + sourceRowBytes * image.height);
  } else {
    for (int r = 0; r < image.height; ++r)
      if (changed_[r])
        std::memcpy(last_.data() + sourceRowBytes * r, image.pixels.data() + sourceRowBytes * r, sourceRowBytes);
  }

  // Each picture row from its source row, or blended from two.
  int top = -1, bottom = -1;
  for (int y = 0; y < rect.height; ++y) {
    const int a = rows_.source[y];
    const std::uint32_t w = rows_.weight[y];
    if (!changed_[a] && !(w > 0 && changed_[a + 1])) continue;
    auto* out = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(rect.y + y) * pitch +
                                                 static_cast<std::ptrdiff_t>(rect.x) * 4);
    const std::uint32_t* upper = slotRow(slot_[a]);
    // A row blended with a row of the same pixels is that row.
    auto* bytes = reinterpret_cast<std::uint8_t*>(out);
    if (w == 0 || slot_[a] == slot_[a + 1]) {
      shadeRow(reinterpret_cast<const std::uint8_t*>(upper), bytes, width * 4, shades_[y]);
    } else {
      blendRows(reinterpret_cast<const std::uint8_t*>(upper), reinterpret_cast<const std::uint8_t*>(slotRow(slot_[a + 1])),
                bytes, width * 4, w);
      shadeRow(bytes, bytes, width * 4, shades_[y]);
    }
    if (top < 0) top = y;
    bottom = y + 1;
  }
  if (top < 0) return {};
  return {rect.x, rect.y + top, rect.width, bottom - top};
}

}  // namespace pc
