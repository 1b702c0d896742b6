#include "pacing/schedule.h"

#include <cmath>

#include "hardware/machine.h"

namespace pc {

RetraceSchedule::Clock::time_point RetraceSchedule::deadline(std::uint64_t retrace) const {
  return start_ + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(static_cast<double>(retrace) / kRetraceHz));
}

RetraceSchedule::Wait RetraceSchedule::next(std::uint64_t retrace, Clock::time_point now) {
  if (deadline(retrace) < now) {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const auto after = static_cast<std::uint64_t>(std::floor(elapsed * kRetraceHz)) + 1;
    if (after > retrace) {
      retrace = after;
      ++lateWaits_;
    }
  }
  return {retrace, deadline(retrace)};
}

}  // namespace pc
