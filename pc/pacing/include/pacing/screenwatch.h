// "Has the screen changed?", for whatever shows or records the screen only when it did: a
// backend's present, a recorder's frame. It compares everything the renderer reads
// (display/screen.h's screenInputs), so equal inputs mean an equal picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "hardware/machine.h"

namespace pc {

// Whether the `size` bytes at `a` and at `b` are the same: memcmp's answer to "equal?", made
// fast where the C library's memcmp goes a byte at a time.
bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size);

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

  // For a backend's wait for a retrace and the present that follows it. The wait asks whether
  // retrace `retrace` will show a new screen (changedAt: the machine counts the retrace only
  // after the wait). The present then asks whether there is a new screen to show: the one the
  // wait found, or one that changed since the wait looked (a wait that met a later retrace than
  // it asked for, or a present at the end of the run).
  bool waitFinds(const Machine& machine, std::uint64_t retrace) {
    lookedAt_ = retrace;
    return found_ = changedAt(machine, retrace);
  }
  bool presentFinds(const Machine& machine) {
    const bool looked = std::exchange(lookedAt_, kNoRetrace) == machine.retraceNumber();
    return std::exchange(found_, false) || (!looked && changed(machine));
  }

 private:
  static constexpr std::uint64_t kNoRetrace = ~std::uint64_t{0};
  bool differs();
  bool found_ = false;                // the last wait found a new screen, not yet presented
  std::uint64_t lookedAt_ = kNoRetrace;  // the retrace whose screen the last wait looked at
  bool seen_ = false;
  std::vector<std::uint8_t> inputs_, last_;
};

}  // namespace pc
