// A source row spread across the picture's width: each source pixel's run of copies and its
// blended pixel (display/placement.h's Run). Two ways to the same pixels:
//   - WholeStores: the leading runs each stored with one store of a fixed number of pixels (4
//     or 8), its excess written over by the next run; when each source pixel is its own run, in
//     order (sharp and crt, never smaller than the picture), the pixels between source pixels
//     blended four at a time before the row is spread. The rest one pixel at a time.
//   - PixelByPixel: every run one pixel at a time. The page's build takes this way alone: its
//     weight counts for more there, and the page scales this way only for crt.
// The native build has both (its tests run each); a build makes only the ones it instantiates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "display/placement.h"

namespace pc {

enum class Spread { WholeStores, PixelByPixel };

#ifdef __EMSCRIPTEN__
inline constexpr Spread kBuildSpread = Spread::PixelByPixel;
#else
inline constexpr Spread kBuildSpread = Spread::WholeStores;
#endif

template <Spread kSpread>
class RowSpreader {
 public:
  // Spreads rows of `sourceWidth` pixels across `columns`; `blended` when they are sharp's (or
  // crt's).
  void prepare(const Axis& columns, int sourceWidth, bool blended);
  // Where the next row goes in framebuffer pixels before it is spread (a pixel more than the
  // row, and padding).
  std::uint32_t* source() { return packed_.data(); }
  // The row at source() spread into the columns' pixels at `out`.
  void spread(std::uint32_t* out);

 private:
  // WholeStores' tables.
  struct Stores {
    int width = 0;                           // how many pixels a run's colour is stored at once (0: one by one)
    std::size_t runs = 0;                    // how many leading runs are stored so
    bool inOrder = false;                    // each source pixel its own run, in order, stored so
    std::vector<std::uint16_t> edgeWeights;  // then each run's weight, four times
    std::vector<std::uint32_t> edges;        // and each source pixel blended with the next
  };
  struct NoStores {};

  std::vector<Run> runs_;              // a row's runs, left to right
  std::vector<std::uint32_t> packed_;  // one source row in framebuffer pixels (and a pixel more)
  int sourceWidth_ = 0;
  [[no_unique_address]] std::conditional_t<kSpread == Spread::WholeStores, Stores, NoStores> stores_;
};

extern template class RowSpreader<Spread::WholeStores>;
extern template class RowSpreader<Spread::PixelByPixel>;

}  // namespace pc
