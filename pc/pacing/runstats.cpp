#include "pacing/runstats.h"

#include <chrono>
#include <utility>

#include "hardware/machine.h"

namespace pc {

std::string_view runMomentName(RunMoment moment) {
  switch (moment) {
    case RunMoment::Start: return "start";
    case RunMoment::FirstFrame: return "first-frame";
    case RunMoment::KeyWait: return "key-wait";
    case RunMoment::FinalScreen: return "final-screen";
    case RunMoment::Finish: return "finish";
  }
  return "";
}

std::optional<RunFigures> RunStats::at(RunMoment moment, const Machine* machine, const RetracePacer& pacer,
                                       RetracePacer::Clock::time_point now) {
  if (moment == RunMoment::FirstFrame && std::exchange(firstFrameTold_, true)) return std::nullopt;
  RunFigures figures;
  figures.waits = machine ? machine->counters().retraces : 0;
  figures.retrace = machine ? machine->retraceNumber() : retrace_;
  figures.lateWaits = pacer.schedule().lateWaits();
  figures.framesDrawn = framesDrawn_;
  figures.sleeps = sleeps_;
  figures.lateMs = lateMs_;
  figures.seconds = std::chrono::duration<double>(now - pacer.schedule().start()).count();
  return figures;
}

}  // namespace pc
