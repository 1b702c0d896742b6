// What the screen shows, as bytes, and "has the screen changed?": the machine asks once a retrace
// and tells its backend and its observers the answer (Backend::waitForRetrace, Backend::present,
// Observer::retrace), so that only a new screen is drawn, shown or recorded. Everything the
// renderer reads (display/screen.h) is in the inputs, the blinking of the cursor and of the text
// (which the VGA derives from vertical sync) included, so equal inputs mean an equal picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class Machine;

// The blinking on the retrace count: the cursor is shown for 8 retraces and hidden for 8,
// blinking characters are shown for 16 and hidden for 16.
inline constexpr int kCursorBlinkRetraces = 8;
inline constexpr int kTextBlinkRetraces = 16;
constexpr bool cursorShown(std::uint64_t retrace) { return (retrace / kCursorBlinkRetraces) % 2 == 0; }
constexpr bool blinkingTextShown(std::uint64_t retrace) { return (retrace / kTextBlinkRetraces) % 2 == 0; }

// Everything the renderer reads, as bytes: equal inputs give equal pictures. The second form
// gives them as the screen will show at retrace `retrace` (the blinking goes by it), for a look
// before the retrace that a wait is for.
void screenInputs(const Machine& machine, std::vector<std::uint8_t>& out);
void screenInputs(const Machine& machine, std::uint64_t retrace, std::vector<std::uint8_t>& out);

// Whether the `size` bytes at `a` and at `b` are the same: memcmp's answer to "equal?", made
// fast where the C library's memcmp goes a byte at a time.
bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size);

// How a watch compares, to the same answers: InPlace compares the DAC and the frame memory of
// mode 13h where they are and makes the inputs only when they differ (at most retraces they do
// not); Copied makes the inputs at every look. Every build compares in place; Copied is there to
// check it against.
enum class ScreenCompare { InPlace, Copied };
inline constexpr ScreenCompare kBuildScreenCompare = ScreenCompare::InPlace;

class ScreenWatch {
 public:
  explicit ScreenWatch(ScreenCompare compare = kBuildScreenCompare) : compare_(compare) {}

  // Whether the screen of `machine` differs from what it was at the last look (true at the
  // first, and after forget()).
  bool changed(const Machine& machine);
  // The same for the screen as it will show at retrace `retrace` (its blinking), with the
  // memory and the DAC as they stand.
  bool changedAt(const Machine& machine, std::uint64_t retrace);
  void forget() { seen_ = false; }
  ScreenCompare compare() const { return compare_; }

 private:
  bool differs();
  ScreenCompare compare_;
  bool seen_ = false;
  std::vector<std::uint8_t> inputs_, last_;
};

}  // namespace pc
