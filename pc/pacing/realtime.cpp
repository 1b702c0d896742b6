#include "pacing/realtime.h"

#include <utility>

namespace pc {

void RealTimeBackend::startClock() {
  pacer_.schedule().restart(now());
  tell(RunMoment::Start, nullptr);
}

std::uint64_t RealTimeBackend::waitForRetrace(Machine& machine, std::uint64_t retrace, bool newScreen) {
  const RetracePacer::Wait wait = pacer_.next(retrace, newScreen, now());
  if (wait.sleep) sleepUntil(machine, wait.deadline);
  takeInput(machine, wait.sleep);
  stats_.retraceMet(wait.retrace);
  return wait.retrace;
}

void RealTimeBackend::present(const Machine& machine, bool newScreen) {
  if (show(machine, newScreen)) tell(RunMoment::FirstFrame, &machine);
}

void RealTimeBackend::beforeKeyRead(Machine& machine) { catchUp(machine); }

void RealTimeBackend::keyWaitBegins(Machine& machine) { tell(RunMoment::KeyWait, &machine); }

void RealTimeBackend::programEnded(Machine&, int status, bool newScreen) {
  endStatus_ = status;
  endScreenNew_ = newScreen;
}

// The machine shuts down right after it tells of the program's end: the end's whole order here.
void RealTimeBackend::shutdown(Machine& machine) {
  catchUp(machine);
  if (holdsFinalScreen(endStatus_)) {
    present(machine, std::exchange(endScreenNew_, false));
    tell(RunMoment::FinalScreen, &machine);
    holdFinalScreen(machine);
  } else if (showsLastScreen()) {
    present(machine, std::exchange(endScreenNew_, false));
  }
  tell(RunMoment::Finish, &machine);
  finish(machine);
}

void RealTimeBackend::tell(RunMoment moment, const Machine* machine) {
  if (const auto figures = stats_.at(moment, machine, pacer_, now())) tellMoment(moment, *figures);
}

void RealTimeBackend::catchUp(Machine& machine) {
  if (const auto until = pacer_.catchUp(now())) sleepUntil(machine, *until);
}

}  // namespace pc
