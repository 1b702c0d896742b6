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

void RealTimeBackend::programEnded(Machine& machine, int status, bool newScreen) {
  catchUp(machine);
  endScreenNew_ = newScreen;
  if (!holdsFinalScreen(status)) return;
  present(machine, std::exchange(endScreenNew_, false));
  tell(RunMoment::FinalScreen, &machine);
  holdFinalScreen(machine);
}

void RealTimeBackend::shutdown(Machine& machine) {
  catchUp(machine);
  if (showsLastScreen()) present(machine, std::exchange(endScreenNew_, false));
  tell(RunMoment::Finish, &machine);
  finish(machine);
}

void RealTimeBackend::catchUp(Machine& machine) {
  if (const auto until = pacer_.catchUp(now())) sleepUntil(machine, *until);
}

}  // namespace pc
