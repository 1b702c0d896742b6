#include "pacing/screenwatch.h"

#include <cstring>
#include <utility>

#include "display/screen.h"

namespace pc {

bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
  // Blocks of 64 bytes, each looked at whole (a loop the compiler can widen), eight bytes at a
  // time: a byte-at-a-time compare (the web build's memcmp) costs the page a share of a core.
  constexpr std::size_t kWord = sizeof(std::uint64_t), kBlock = 8 * kWord;
  std::size_t i = 0;
  for (; i + kBlock <= size; i += kBlock) {
    std::uint64_t differ = 0;
    for (std::size_t w = 0; w < kBlock; w += kWord) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i + w, kWord);
      std::memcpy(&y, b + i + w, kWord);
      differ |= x ^ y;
    }
    if (differ != 0) return false;
  }
  for (; i < size; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool ScreenWatch::changed(const Machine& machine) {
  screenInputs(machine, inputs_);
  return differs();
}

bool ScreenWatch::changedAt(const Machine& machine, std::uint64_t retrace) {
  screenInputs(machine, retrace, inputs_);
  return differs();
}

bool ScreenWatch::differs() {
  if (seen_ && inputs_.size() == last_.size() && sameBytes(inputs_.data(), last_.data(), inputs_.size())) return false;
  std::swap(inputs_, last_);
  seen_ = true;
  return true;
}

}  // namespace pc
