#include "display/rowspread.h"

#include <algorithm>
#include <cstring>

#include "display/rowkernels.h"

namespace pc {

namespace {

// Each of the `count` pixels at `packed` mixed with the next, byte by byte, `weights` / 256 of
// it (four lanes a pixel), into `out`: four pixels at a time, reading up to a pixel past the
// last four. (The page's build never calls it.)
[[maybe_unused]] void blendNext(const std::uint32_t* packed, const std::uint16_t* weights, std::uint32_t* out,
                                std::size_t count) {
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
std::uint32_t* storeRuns(const std::uint32_t* packed, const std::uint32_t* edges, bool inOrder, const Run* run,
                         const Run* end, std::uint32_t* out) {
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

}  // namespace

template <Spread kSpread>
void RowSpreader<kSpread>::prepare(const Axis& columns, int sourceWidth, bool blended) {
  runsOf(columns, runs_);
  sourceWidth_ = sourceWidth;
  const std::size_t padded = (static_cast<std::size_t>(sourceWidth) + 3) / 4 * 4;
  packed_.assign(padded + 1, 0);
  if constexpr (kSpread == Spread::WholeStores) {
    // The leading runs stored with stores of a fixed number of pixels: as many as leave the
    // store inside the row.
    Stores& s = stores_;
    const int width = static_cast<int>(columns.source.size());
    int widest = 0;
    for (const Run& run : runs_) widest = std::max(widest, run.copies);
    s.width = widest <= 4 ? 4 : widest <= 8 ? 8 : 0;
    s.runs = 0;
    for (int x = 0; s.width > 0 && s.runs < runs_.size() && x + s.width <= width; ++s.runs)
      x += runs_[s.runs].copies + (runs_[s.runs].weight != 0);
    s.inOrder = s.runs > 0 && blended && runs_.size() == static_cast<std::size_t>(sourceWidth);
    for (std::size_t k = 0; s.inOrder && k < runs_.size(); ++k) s.inOrder = runs_[k].source == static_cast<int>(k);
    s.edgeWeights.assign(s.inOrder ? padded * 4 : 0, 0);
    for (std::size_t k = 0; k < s.edgeWeights.size() / 4 && k < runs_.size(); ++k)
      for (std::size_t c = 0; c < 4; ++c) s.edgeWeights[k * 4 + c] = static_cast<std::uint16_t>(runs_[k].weight);
    s.edges.assign(s.inOrder ? padded : 0, 0);
  }
}

template <Spread kSpread>
void RowSpreader<kSpread>::spread(std::uint32_t* out) {
  const std::uint32_t* packed = packed_.data();
  const Run* run = runs_.data();
  if constexpr (kSpread == Spread::WholeStores) {
    Stores& s = stores_;
    const Run* const stored = run + s.runs;
    if (s.inOrder) blendNext(packed, s.edgeWeights.data(), s.edges.data(), static_cast<std::size_t>(sourceWidth_));
    if (s.width == 4) out = storeRuns<4>(packed, s.edges.data(), s.inOrder, run, stored, out);
    if (s.width == 8) out = storeRuns<8>(packed, s.edges.data(), s.inOrder, run, stored, out);
    run = stored;
  }
  for (const Run* const end = runs_.data() + runs_.size(); run != end; ++run) {
    const std::uint32_t colour = packed[run->source];
    for (int i = 0; i < run->copies; ++i) *out++ = colour;
    if (run->weight != 0) *out++ = blend(colour, packed[run->source + 1], run->weight);
  }
}

template class RowSpreader<kBuildSpread>;
#ifndef __EMSCRIPTEN__
template class RowSpreader<Spread::PixelByPixel>;
#endif

}  // namespace pc
