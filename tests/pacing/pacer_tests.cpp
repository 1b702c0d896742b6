// The real-time backends' pacing: sleeps only until retraces with a new screen, driven by a
// clock of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "h/video.h"
#include "hardware/machine.h"
#include "pacing/pacer.h"
#include "pacing/realtime.h"
#include "pacing/runstats.h"
#include "support.h"

namespace {

using Clock = pc::RetracePacer::Clock;

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// What a backend does with the pacer: for each retrace the program waits for, with its screen new
// ('n') or the one shown ('-'), it sleeps when told to, and the program then works `work`
// seconds; a key read ('k') catches up. Returns the retraces met, and the moments of the
// sleeps (seconds after the start).
struct PacedRun {
  std::vector<std::uint64_t> met;
  std::vector<double> sleptUntil;
};

PacedRun drive(const std::string& screens, double work) {
  const Clock::time_point start = Clock::time_point{} + std::chrono::hours(3);
  Clock::time_point now = start;
  pc::RetracePacer pacer(start);
  PacedRun run;
  std::uint64_t retrace = 0;
  const auto sleepUntil = [&](Clock::time_point when) {
    if (when > now) now = when;
    run.sleptUntil.push_back(std::chrono::duration<double>(now - start).count());
  };
  for (const char screen : screens) {
    if (screen == 'k') {
      if (const auto until = pacer.catchUp(now)) sleepUntil(*until);
      continue;
    }
    const auto wait = pacer.next(retrace + 1, screen == 'n', now);
    if (wait.sleep) sleepUntil(wait.deadline);
    retrace = wait.retrace;
    run.met.push_back(retrace);
    now += seconds(work);
  }
  return run;
}

constexpr double kPeriod = 1.0 / pc::kRetraceHz;

}  // namespace

TEST(Pacer, RetracePacerSleepsOnlyForNewScreensAtTheirOwnDeadlines) {
  // The crawl's pattern: a new row every sixth retrace, then the key wait.
  const PacedRun run = drive("n-----n-----n-k", 0.0001);
  EXPECT_EQ(run.met, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  ASSERT_EQ(run.sleptUntil.size(), 4u);  // three new screens, and the key read's catching up
  // The new screens at their deadlines; the key read where the program's time is, after its
  // work since the last retrace.
  const double expected[] = {1 * kPeriod, 7 * kPeriod, 13 * kPeriod, 14 * kPeriod + 0.0001};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(run.sleptUntil[i], expected[i], 1e-9) << i;
}

TEST(Pacer, RetracePacerAScreenThatChangesAtEveryRetraceSleepsAtEveryOne) {
  const PacedRun run = drive("nnnnnnnn", 0.0001);
  EXPECT_EQ(run.sleptUntil.size(), 8u);
  EXPECT_EQ(run.met.back(), 8u);
}

TEST(Pacer, RetracePacerCatchingUpIsOwedOnlyAfterAWaitWithoutASleep) {
  // After a new screen the clock is where it should be: nothing to catch up; twice in a row
  // only the first catches up.
  EXPECT_EQ(drive("n-nk", 0).sleptUntil.size(), 2u);
  const PacedRun run = drive("n--kk", 0);
  ASSERT_EQ(run.sleptUntil.size(), 2u);
  EXPECT_NEAR(run.sleptUntil[1], 3 * kPeriod, 1e-9);
}

TEST(Pacer, RetracePacerAProgramThatFallsBehindMeetsTheSameRetracesAsWhenItSleptThroughEach) {
  // Two and a half periods of work after every retrace: each wait is late, new screen or not.
  const PacedRun paced = drive("n-n-n-", 2.5 * kPeriod);
  const PacedRun every = drive("nnnnnn", 2.5 * kPeriod);
  EXPECT_EQ(paced.met, every.met);
  EXPECT_GT(paced.met.back(), 6u);
}

namespace {

struct Told {
  pc::RunMoment moment;
  pc::RunFigures figures;
};

}  // namespace

// The moments a real-time backend tells carry the figures counted so far; the first frame is
// told once however often a frame is drawn.
TEST(Pacer, RunStatsMomentsCarryTheFiguresSoFarAndTheFirstFrameIsToldOnce) {
  const Clock::time_point start = Clock::time_point{} + std::chrono::hours(1);
  pc::RetracePacer pacer(start);
  std::vector<Told> told;
  pc::RunStats stats;
  // As the backend tells a moment: only when at() gives it figures.
  const auto tell = [&](pc::RunMoment moment, const pc::Machine* machine, Clock::time_point now) {
    if (const auto figures = stats.at(moment, machine, pacer, now)) told.push_back({moment, *figures});
  };
  tell(pc::RunMoment::Start, nullptr, start);
  for (int frame = 0; frame < 3; ++frame) {
    stats.frameDrawn();
    tell(pc::RunMoment::FirstFrame, nullptr, start + seconds(1));
  }
  stats.slept(1.5);
  stats.slept(0.25);
  stats.slept();
  stats.retraceMet(70);
  pc::Machine& machine = testing_support::freshMachine();
  for (int i = 0; i < 4; ++i) waitretrace();
  tell(pc::RunMoment::KeyWait, &machine, start + seconds(2));
  tell(pc::RunMoment::Finish, nullptr, start + seconds(2.5));

  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[0].moment, pc::RunMoment::Start);
  EXPECT_EQ(told[0].figures.framesDrawn, 0u);
  EXPECT_EQ(told[0].figures.retrace, 0u);
  EXPECT_EQ(told[1].moment, pc::RunMoment::FirstFrame);
  EXPECT_EQ(told[1].figures.framesDrawn, 1u);
  EXPECT_DOUBLE_EQ(told[1].figures.seconds, 1.0);
  // With a machine, where it stands; without one, the retrace the last wait met.
  EXPECT_EQ(told[2].moment, pc::RunMoment::KeyWait);
  EXPECT_EQ(told[2].figures.waits, machine.counters().retraces);
  EXPECT_EQ(told[2].figures.retrace, machine.retraceNumber());
  EXPECT_GE(told[2].figures.retrace, 4u);
  EXPECT_EQ(told[3].moment, pc::RunMoment::Finish);
  EXPECT_EQ(told[3].figures.waits, 0u);
  EXPECT_EQ(told[3].figures.retrace, 70u);
  EXPECT_EQ(told[3].figures.framesDrawn, 3u);
  EXPECT_EQ(told[3].figures.sleeps, 3u);
  EXPECT_DOUBLE_EQ(told[3].figures.lateMs, 1.75);
  EXPECT_DOUBLE_EQ(told[3].figures.seconds, 2.5);
}

namespace {

// A real-time backend on the test's clock, which only its sleeps move (it never sleeps for real):
// it writes down, in order, each sleep (to which retrace's moment), each screen shown, each key
// wait and each moment told.
class LoggedRealTime final : public pc::RealTimeBackend {
 public:
  LoggedRealTime(std::vector<std::string>& log, Clock::time_point start) : log_(log), now_(start), start_(start) {
    startClock();
  }
  void waitForKey(pc::Machine& machine) override {
    log_.push_back("key wait");
    machine.pressKey(pc::kEnterKey);
  }

 private:
  Clock::time_point now() const override { return now_; }
  void sleepUntil(pc::Machine&, Clock::time_point when) override {
    const double retraces = std::chrono::duration<double>(when - start_).count() * pc::kRetraceHz;
    log_.push_back("sleep to " + std::to_string(std::llround(retraces)));
    if (when > now_) now_ = when;
    stats().slept();
  }
  void takeInput(pc::Machine&, bool) override {}
  bool show(const pc::Machine& machine, bool newScreen) override {
    if (newScreen) log_.push_back("show " + std::to_string(machine.retraceNumber()));
    return newScreen;
  }
  void tellMoment(pc::RunMoment moment, const pc::RunFigures&) override {
    log_.push_back(std::string(pc::runMomentName(moment)));
  }
  bool showsLastScreen() const override { return true; }

  std::vector<std::string>& log_;
  Clock::time_point now_, start_;
};

}  // namespace

// The order a real-time backend keeps, whoever derives from it: one sleep for each retrace with
// a new screen (to that retrace's moment, then the screen shown), none for a screen already shown
// (the program runs on ahead), a catching up before each key read, whether the key is in the
// buffer already or waited for, and at the end, where a screen written after the last retrace is
// shown.
TEST(Pacer, RealTimeBackendSleepsOnceANewScreenNeverForTheSameAndCatchesUpBeforeEachKeyReadAndAtTheEnd) {
  std::vector<std::string> log;
  pc::Machine& machine = pc::Machine::get();
  machine.powerOn(std::make_unique<LoggedRealTime>(log, Clock::time_point{} + std::chrono::hours(5)));
  auto* text = static_cast<std::uint8_t*>(machine.linear(pc::kTextAddress));
  for (int i = 0; i < 3; ++i) waitretrace();  // text mode: new at the first, then the same
  log.push_back("typed");
  machine.pressKey(0x1E61);  // 'a', typed while the program ran ahead
  EXPECT_EQ(machine.getch(), 'a');
  ++*text;
  waitretrace();  // a new screen at retrace 4
  log.push_back("read");
  EXPECT_EQ(machine.getch(), '\r');  // caught up already: the key wait at once
  for (int i = 0; i < 2; ++i) waitretrace();
  ++*text;
  machine.shutdown();
  const std::vector<std::string> expected = {
      "start",  "sleep to 1", "show 1",   "first-frame", "typed",      "sleep to 3", "sleep to 4",
      "show 4", "read",       "key-wait", "key wait",    "sleep to 6", "show 6",     "finish",
  };
  EXPECT_EQ(log, expected);
  testing_support::freshMachine();
}
