// "Has the screen changed?", for whatever shows or records the screen only when it did: a
// backend's present, a recorder's frame. It compares everything the renderer reads
// (display/screen.h's screenInputs), so equal inputs mean an equal picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hardware/machine.h"

namespace pc {

// Whether the `size` bytes at `a` and at `b` are the same: memcmp's answer to "equal?", made
// fast where the C library's memcmp goes a byte at a time.
bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size);

// A retrace number that no wait asks for.
inline constexpr std::uint64_t kNoRetrace = ~std::uint64_t{0};

class ScreenWatch {
 public:
  // Whether the screen of `machine` differs from what it was at the last call (true at the
  // first call, and after forget()).
  bool changed(const Machine& machine);
  // The same for the screen as it will show at retrace `retrace` (its blinking), with the
  // memory and the DAC as they stand: a backend's wait for that retrace asks before the
  // machine counts it.
  bool changedAt(const Machine& machine, std::uint64_t retrace);
  void forget() { seen_ = false; }

 private:
  bool differs();
  bool seen_ = false;
  std::vector<std::uint8_t> inputs_, last_;
};

}  // namespace pc
