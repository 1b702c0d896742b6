// The retrace clock of a backend that runs in real time (a window, a web page).
//
// Retrace n begins at start + n / 70.086 s, every deadline counted from the start, so rounding
// never adds up and the clock does not drift however long the run. A wait that is already late
// (the program was busy past its retrace's deadline) meets the first retrace that begins after
// now, as a program that misses a retrace on a VGA meets the next one. The schedule never reads
// a clock itself: the backend passes the time, so a test can drive it with a clock of its own.
#pragma once

#include <chrono>
#include <cstdint>

namespace pc {

class RetraceSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  struct Wait {
    std::uint64_t retrace;       // the retrace that the wait meets
    Clock::time_point deadline;  // when it begins
  };

  explicit RetraceSchedule(Clock::time_point start = {}) : start_(start) {}
  void restart(Clock::time_point start) { start_ = start; }

  Clock::time_point start() const { return start_; }
  // When retrace `retrace` begins.
  Clock::time_point deadline(std::uint64_t retrace) const;
  // The wait for retrace `retrace` asked for at `now`: that one, or the first after `now` when
  // its deadline has passed.
  Wait next(std::uint64_t retrace, Clock::time_point now);

  // Waits that met a later retrace than they asked for.
  std::uint64_t lateWaits() const { return lateWaits_; }

 private:
  Clock::time_point start_;
  std::uint64_t lateWaits_ = 0;
};

}  // namespace pc
