#include "display/rowcache.h"

#include <cstring>

namespace pc {

namespace {

// How far up or down a changed row is looked for among the last picture's rows, and how many
// rows in a row may find nothing before the search stops for the rest of the picture.
constexpr int kScrollSearch = 8;
constexpr int kFruitlessSearches = 8;

}  // namespace

void ScaledRows::resize(int rows, int width) {
  rows_ = rows;
  width_ = width;
  // Left unset: a slot is scaled into before any row uses it, and the pages of slots never used
  // are never touched.
  const std::size_t slotPixels = 2 * static_cast<std::size_t>(rows) * width;
  if (slotPixels > scaledSize_) {
    scaled_.reset(new std::uint32_t[slotPixels]);  // default-initialised: left unset
    scaledSize_ = slotPixels;
  }
  slot_.assign(static_cast<std::size_t>(rows), 0);
  newSlot_.assign(static_cast<std::size_t>(rows), 0);
  used_.assign(2 * static_cast<std::size_t>(rows), 0);
  freeSlots_.clear();
  freeSlots_.reserve(2 * static_cast<std::size_t>(rows));
  last_.clear();
}

bool ScaledRows::keeps(int r, const PaletteWatch& palette) const {
  return palette.keeps(last_.data() + rowBytes_ * r, rowBytes_);
}

int ScaledRows::findOldRow(const std::uint8_t* source, int r, const PaletteWatch& palette) {
  const auto same = [&](int old) {
    return old >= 0 && old < rows_ && std::memcmp(source, last_.data() + rowBytes_ * old, rowBytes_) == 0 &&
           keeps(old, palette);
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

// The slots no row of the last picture uses (none when it is all drawn anew), the lowest last.
void ScaledRows::freeSlots(bool all) {
  const int slots = 2 * rows_;
  used_.assign(static_cast<std::size_t>(slots), 0);
  if (!all)
    for (int r = 0; r < rows_; ++r) used_[slot_[r]] = 1;
  freeSlots_.clear();
  for (int s = slots - 1; s >= 0; --s)
    if (!used_[s]) freeSlots_.push_back(s);
}

// A changed row's slot: the row above's when it has its pixels, an old row's with its pixels, or
// a free one, to scale it into. A picture that changes all over (a palette fade) soon stops the
// search for old rows.
int ScaledRows::slotFor(const std::uint8_t* source, int r, bool all, int& searchesLeft, const PaletteWatch& palette) {
  if (r > 0 && std::memcmp(source, source - rowBytes_, rowBytes_) == 0) return newSlot_[r - 1];
  if (!all && searchesLeft > 0) {
    const int old = findOldRow(source, r, palette);
    if (old >= 0) {
      searchesLeft = kFruitlessSearches;
      return slot_[old];
    }
    --searchesLeft;
  }
  const int slot = freeSlots_.back();
  freeSlots_.pop_back();
  changed_[r] = kFresh;
  return slot;
}

void ScaledRows::update(const std::uint8_t* pixels, std::size_t rowBytes, bool redrawAll, const PaletteWatch& palette) {
  const bool all = redrawAll || last_.size() != rowBytes * rows_;
  rowBytes_ = rowBytes;
  changed_.assign(static_cast<std::size_t>(rows_), kSame);
  freeSlots(all);
  int searchesLeft = kFruitlessSearches;
  for (int r = 0; r < rows_; ++r) {
    const std::uint8_t* source = pixels + rowBytes * r;
    if (!all && std::memcmp(source, last_.data() + rowBytes * r, rowBytes) == 0 && keeps(r, palette)) {
      newSlot_[r] = slot_[r];
      continue;
    }
    changed_[r] = kChanged;
    newSlot_[r] = slotFor(source, r, all, searchesLeft, palette);
  }
  std::swap(slot_, newSlot_);
  if (all) {
    last_.assign(pixels, pixels + rowBytes * rows_);
    return;
  }
  for (int r = 0; r < rows_; ++r)
    if (changed_[r] != kSame) std::memcpy(last_.data() + rowBytes * r, pixels + rowBytes * r, rowBytes);
}

}  // namespace pc
