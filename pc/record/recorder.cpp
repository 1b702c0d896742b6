#include "record/recorder.h"

#include <cmath>
#include <utility>

namespace pc {

std::uint64_t RecordingClock::Time::centiseconds(std::uint64_t holdCs) const {
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(retraces) * 100.0 / kRetraceHz)) + holds * holdCs;
}

RecordingClock::Time RecordingClock::retrace(std::uint64_t number) {
  if (!started_) {
    started_ = true;
  } else if (keyWaitSinceRetrace_) {
    retraces_ += 1;  // the wait itself is the hold
  } else {
    retraces_ += number > lastNumber_ ? number - lastNumber_ : 1;
  }
  lastNumber_ = number;
  keyWaitSinceRetrace_ = false;
  return {retraces_, holds_};
}

RecordingClock::Time RecordingClock::keyWait() {
  const Time at{retraces_ + 1, holds_};
  ++holds_;
  keyWaitSinceRetrace_ = true;
  return at;
}

void Recorder::fail(const std::string& why) {
  failed_ = true;
  abandon();
  if (onError_) onError_(why);
}

// Runs one step of the recording while it records; its exception is the recording's failure.
template <typename Step>
void Recorder::attempt(Step step) {
  if (failed_ || finished_) return;
  try {
    step();
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void Recorder::retrace(const Machine& machine, bool newScreen) {
  // A recorder added during the run has no picture yet at its first retrace.
  newScreen = std::exchange(firstRetrace_, false) || newScreen;
  attempt([&] { record(machine, newScreen); });
}

void Recorder::keyWait(const Machine& machine, bool newScreen) {
  attempt([&] { recordKeyWait(machine, newScreen); });
}

void Recorder::finish(const Machine& machine) {
  attempt([&] {
    finished_ = true;
    complete(machine);
  });
}

}  // namespace pc
