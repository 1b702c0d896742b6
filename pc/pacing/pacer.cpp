#include "pacing/pacer.h"

namespace pc {

RetracePacer::Wait RetracePacer::next(std::uint64_t retrace, bool changed, Clock::time_point now) {
  const RetraceSchedule::Wait wait = schedule_.next(retrace, now + ahead_);
  // The program's time moves to the retrace's start: by the sleep, or ahead of the clock.
  ahead_ = changed ? Clock::duration{0} : wait.deadline - now;
  return {wait.retrace, wait.deadline, changed};
}

std::optional<RetracePacer::Clock::time_point> RetracePacer::catchUp(Clock::time_point now) {
  if (ahead_ <= Clock::duration{0}) return std::nullopt;
  const Clock::time_point until = now + ahead_;
  ahead_ = Clock::duration{0};
  return until;
}

}  // namespace pc
