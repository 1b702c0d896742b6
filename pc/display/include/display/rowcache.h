// The scaler's cache of scaled rows: each source row of the last picture drawn, scaled across,
// kept so that a row that only moved (a picture that scrolls) or repeats the row above it is not
// scaled again. It keeps the last picture's source rows to tell which rows changed.
//
// Rows scaled across are kept in slots, each the picture's width: twice as many as the source
// has rows, so that a draw always finds a slot that no row of the last picture uses. A source
// row's scaled row is in slot_[row]; rows with the same pixels may share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/palettewatch.h"

namespace pc {

class ScaledRows {
 public:
  // Pictures of `rows` source rows, each scaled across into `width` pixels. Forgets the last
  // picture.
  void resize(int rows, int width);
  // Forgets the last picture: the next update takes every row as changed.
  void forget() { last_.clear(); }

  // Takes the next picture's `pixels` (rows() rows of `rowBytes`), after `palette` took its
  // palette: marks the rows that changed since the last (all of them when `redrawAll`) and
  // gives each a slot, an old row's with the same pixels where one is found. The rows found
  // nowhere are fresh(), to be scaled anew into their slots.
  void update(const std::uint8_t* pixels, std::size_t rowBytes, bool redrawAll, const PaletteWatch& palette);

  int rows() const { return rows_; }
  bool changed(int row) const { return changed_[row] != kSame; }
  bool fresh(int row) const { return changed_[row] == kFresh; }
  // Where source row `row`'s scaled row is.
  std::uint32_t* scaled(int row) { return slotRow(slot_[row]); }
  bool sameSlot(int a, int b) const { return slot_[a] == slot_[b]; }

 private:
  // Where source row `r` of `source` is scaled across already: an old row with its pixels near
  // `r` (a scrolling picture), or -1.
  int findOldRow(const std::uint8_t* source, int r, const PaletteWatch& palette);
  // Whether old row `r`, drawn again with the same pixels, looks as it did.
  bool keeps(int r, const PaletteWatch& palette) const;
  void freeSlots(bool all);
  int slotFor(const std::uint8_t* source, int r, bool all, int& searchesLeft, const PaletteWatch& palette);
  std::uint32_t* slotRow(int slot) { return scaled_.get() + static_cast<std::size_t>(slot) * width_; }

  std::size_t rowBytes_ = 0;
  int rows_ = 0, width_ = 0;
  std::vector<std::uint8_t> last_;  // the source picture drawn last
  std::unique_ptr<std::uint32_t[]> scaled_;
  std::size_t scaledSize_ = 0;
  std::vector<int> slot_, newSlot_, freeSlots_;
  std::vector<std::uint8_t> used_;  // which slots the last picture's rows use
  enum : std::uint8_t { kSame, kChanged, kFresh };
  std::vector<std::uint8_t> changed_;  // how each source row changed since the last draw
  int shift_ = 1;                      // how far the picture scrolled at the last row found moved
};

}  // namespace pc
