// What a real-time backend counts of its run, and the moments it tells of: the run's start, the
// first frame on screen, the key wait, a final screen held after a fatal error, the finish.
// Each backend says them its own way (the window on standard error, the page to its script,
// through RealTimeBackend's tellMoment, which takes each moment's figures from at()); the
// counting, and that the first frame is told once, are the same for both.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pacing/pacer.h"

namespace pc {

class Machine;

enum class RunMoment { Start, FirstFrame, KeyWait, FinalScreen, Finish };

// "start", "first-frame", "key-wait", "final-screen", "finish".
std::string_view runMomentName(RunMoment moment);

// The run's figures at a moment.
struct RunFigures {
  std::uint64_t waits = 0;        // the retraces the program waited for (none without a machine)
  std::uint64_t retrace = 0;      // the retrace the run stands at
  std::uint64_t lateWaits = 0;    // waits that met a later retrace than they asked for
  std::uint64_t framesDrawn = 0;  // as the backend counts them
  std::uint64_t sleeps = 0;       // the backend's sleeps (its thread's wakes)
  double lateMs = 0;              // how late the sleeps woke, in all
  double seconds = 0;             // since the retrace schedule's start
};

class RunStats {
 public:
  void slept(double lateMs = 0) {
    ++sleeps_;
    lateMs_ += lateMs;
  }
  void frameDrawn() { ++framesDrawn_; }
  // The retrace a wait met: where the run stands when a moment is told without a machine.
  void retraceMet(std::uint64_t retrace) { retrace_ = retrace; }

  // The figures of `moment` at `now` on the pacer's clock (from `machine` when there is one), to
  // be told; none for the first frame once it was told.
  std::optional<RunFigures> at(RunMoment moment, const Machine* machine, const RetracePacer& pacer,
                               RetracePacer::Clock::time_point now);

 private:
  bool firstFrameTold_ = false;
  std::uint64_t framesDrawn_ = 0, sleeps_ = 0, retrace_ = 0;
  double lateMs_ = 0;
};

}  // namespace pc
