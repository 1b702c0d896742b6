#include "hardware/exitsteps.h"

#include <array>
#include <atomic>
#include <cstdlib>

namespace pc {

namespace {

static_assert(static_cast<int>(ExitStep::ShutDownMachine) + 1 == kExitSteps, "a step for each of the list");

std::array<void (*)(const ExitCause&), kExitSteps> steps{};
std::atomic<bool> ran{false};
std::atomic<int> quitSignal{0};

}  // namespace

void setExitStep(ExitStep step, void (*what)(const ExitCause&)) { steps[static_cast<std::size_t>(step)] = what; }

void armExitSteps() {
  static const bool armed = [] {
#ifdef __GLIBC__
    on_exit([](int status, void*) { runExitSteps(status); }, nullptr);
#else
    std::atexit([] { runExitSteps(0); });
#endif
    return true;
  }();
  (void)armed;
}

void exitSignalled(int signal) noexcept { quitSignal.store(signal); }

ExitCause exitCause(int status) {
  const int signal = quitSignal.load();
  if (signal > 0 && status == 128 + signal) return {status, ExitCause::Kind::Signal};
  return {status, status == 0 ? ExitCause::Kind::Normal : ExitCause::Kind::Error};
}

void runExitSteps(int status) {
  if (ran.exchange(true)) return;
  const ExitCause cause = exitCause(status);
  for (const auto step : steps)
    if (step) step(cause);
}

}  // namespace pc

#ifdef PC_WRAP_EXIT
// Every call of exit() linked with the machine runs the steps before the exit handlers, which
// destroy the static objects the libraries made during the run that the backend may still use as
// it shuts down (a window's OpenGL driver drawing a new size, say).
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
  pc::runExitSteps(status);
  __real_exit(status);
}
#endif
