// The retrace schedule of the real-time backends, driven by a clock of the test's own.
#include <gtest/gtest.h>

#include <chrono>

#include "hardware/machine.h"
#include "pacing/schedule.h"

namespace {

using Clock = pc::RetraceSchedule::Clock;
using std::chrono::duration;
using std::chrono::duration_cast;

constexpr double kPeriod = 1.0 / pc::kRetraceHz;  // seconds

Clock::duration seconds(double s) { return duration_cast<Clock::duration>(duration<double>(s)); }

// A clock that stands still until the test moves it, from an arbitrary start.
struct FakeClock {
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(5);
};

}  // namespace

TEST(Schedule, RetraceScheduleAWaitMeetsItsRetraceOrTheFirstAfterNow) {
  FakeClock clock;
  const Clock::time_point start = clock.now;
  struct Case {
    const char* what;
    std::uint64_t asked;
    double at;  // seconds after the start
    std::uint64_t met;
  } cases[] = {
      {"on time, at the start", 1, 0.0, 1},
      {"on time, just before its deadline", 10, 10 * kPeriod - 1e-6, 10},
      {"late by less than a retrace", 10, 10.5 * kPeriod, 11},
      {"late by several", 10, 13.2 * kPeriod, 14},
      {"late by many, long after the start", 100, 1000.01 * kPeriod, 1001},
  };
  for (const Case& c : cases) {
    pc::RetraceSchedule schedule(start);
    clock.now = start + seconds(c.at);
    const auto wait = schedule.next(c.asked, clock.now);
    EXPECT_EQ(wait.retrace, c.met) << c.what;
    EXPECT_EQ(wait.deadline, schedule.deadline(c.met)) << c.what;
    EXPECT_GT(wait.deadline, clock.now) << c.what;  // it begins after now, never in the past
    EXPECT_EQ(schedule.lateWaits(), c.met == c.asked ? 0u : 1u) << c.what;
  }
}

TEST(Schedule, RetraceScheduleALongRunDoesNotDrift) {
  // A program that waits for every retrace and does a millisecond of work after each: an hour
  // of retraces, every wait on time, and the last deadline where the rate puts it.
  FakeClock clock;
  const Clock::time_point start = clock.now;
  pc::RetraceSchedule schedule(start);
  const std::uint64_t hour = static_cast<std::uint64_t>(3600 * pc::kRetraceHz);
  for (std::uint64_t n = 1; n <= hour; ++n) {
    const auto wait = schedule.next(n, clock.now);
    ASSERT_EQ(wait.retrace, n);
    clock.now = wait.deadline + std::chrono::milliseconds(1);
  }
  EXPECT_EQ(schedule.lateWaits(), 0u);
  const double last = duration<double>(schedule.deadline(hour) - start).count();
  EXPECT_NEAR(last, static_cast<double>(hour) / pc::kRetraceHz, 1e-6);
  // A late wait and the on-time ones after it keep to the same grid.
  clock.now = schedule.deadline(hour + 1) + seconds(2.5 * kPeriod);
  const auto late = schedule.next(hour + 1, clock.now);
  EXPECT_EQ(late.retrace, hour + 4);
  EXPECT_EQ(schedule.next(hour + 5, late.deadline).deadline, schedule.deadline(hour + 5));
}
