#include "hardware/screenwatch.h"

#include <cstring>
#include <span>
#include <utility>

#include "hardware/machine.h"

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

namespace {

// Whether `inputs`, made by screenInputs, are the machine's in mode 13h as it stands, compared
// where they are without making them again (false in another mode, or for other inputs).
bool sameGraphicsInputs(const Machine& machine, const std::vector<std::uint8_t>& inputs) {
  // The mode, the DAC and the frame memory, as screenInputs lays them out.
  const Palette& dac = machine.dac().entries();
  const std::span<const std::uint8_t> frame = machine.frame();
  static_assert(sizeof(Palette) == 256 * 3);
  const auto* dacBytes = reinterpret_cast<const std::uint8_t*>(dac.data());
  return machine.mode() == kModeGraphics && inputs.size() == 1 + sizeof(Palette) + frame.size() &&
         inputs[0] == kModeGraphics && sameBytes(inputs.data() + 1, dacBytes, sizeof(Palette)) &&
         sameBytes(inputs.data() + 1 + sizeof(Palette), frame.data(), frame.size());
}

}  // namespace

bool ScreenWatch::changed(const Machine& machine) { return changedAt(machine, machine.retraceNumber()); }

bool ScreenWatch::changedAt(const Machine& machine, std::uint64_t retrace) {
  if (compare_ == ScreenCompare::InPlace && seen_ && sameGraphicsInputs(machine, last_)) return false;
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
