// When a real-time backend sleeps: only until a retrace that has something new to show.
//
// Between two changes of the screen nothing can be seen, and the program reads keys only when it
// asks for one (keys typed before wait in the BIOS buffer), so nothing the player does can change
// what comes next. A wait for a retrace whose screen is the one already shown therefore returns
// at once: the program runs on, ahead of the clock, to the next retrace whose screen differs; the
// backend sleeps once, until that retrace's deadline, and shows it there. The pacer keeps the
// program's own time, the clock plus how far the program ran ahead, and schedules every wait on
// it, so each wait meets the retrace it would have met had the backend slept through every one
// (a late one too) and each new screen is shown at the same moment. A screen that changes at
// every retrace (a palette fade) sleeps at every one. Before the program reads a key, and at its
// end, the backend catches up: it sleeps until the clock reaches the program's time.
//
// The pacer reads no clock itself: the backend passes the time and does the sleeping.
#pragma once

#include <cstdint>
#include <optional>

#include "pacing/schedule.h"

namespace pc {

class RetracePacer {
 public:
  using Clock = RetraceSchedule::Clock;

  struct Wait {
    std::uint64_t retrace;       // the retrace that the wait meets
    Clock::time_point deadline;  // when it begins
    bool sleep;                  // whether to sleep until then: its screen is a new one
  };

  explicit RetracePacer(Clock::time_point start = {}) : schedule_(start) {}

  // The wait for retrace `retrace` asked for at `now`, with a screen that differs from the one
  // shown (`changed`) or not.
  Wait next(std::uint64_t retrace, bool changed, Clock::time_point now);
  // When the program ran ahead, the moment at `now` the backend sleeps until to catch up; then
  // it is caught up.
  std::optional<Clock::time_point> catchUp(Clock::time_point now);

  RetraceSchedule& schedule() { return schedule_; }
  const RetraceSchedule& schedule() const { return schedule_; }

 private:
  RetraceSchedule schedule_;
  Clock::duration ahead_{0};  // how far the program's time is ahead of the clock
};

}  // namespace pc
