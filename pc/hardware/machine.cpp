#include "hardware/machine.h"

#include "hardware/exitsteps.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <unistd.h>

namespace pc {

namespace {
std::atomic<int> quitStatus{-1};
}  // namespace

Machine& Machine::get() {
  static Machine machine;
  return machine;
}

void Machine::shutDownAtExit() {
  setExitStep(ExitStep::ShutDownMachine, [](const ExitCause& cause) { Machine::get().shutdown(cause.status); });
  armExitSteps();
}

Machine::Machine() = default;

void Machine::powerOn(std::unique_ptr<Backend> backend) {
  shutDownAtExit();
  observers_.clear();
  backend_ = std::move(backend);
  backendShows_ = backend_ && backend_->showsScreen();
  screen_.forget();
  keyWaitFoundNew_ = false;
  frame_.fill(0);
  textMemory_.fill(0);
  dac_ = Dac{};
  keys_.clear();
  pendingScanCode_ = -1;
  drawnCodes_.fill(true);
  phase_ = Phase::Display;
  retraceNumber_ = 0;
  // The PC comes up in text mode; the power-on mode set is not the program's and not counted.
  setMode(kModeText);
  counters_ = Counters{};
  running_ = true;
}

void Machine::shutdown(int status) {
  if (!running_) return;
  running_ = false;
  for (const auto& observer : observers_) observer->finish(*this);
  if (backend_) {
    // The screen as the run left it, which the backend may show once more.
    const bool changed = backendShows_ && screen_.changed(*this);
    backend_->programEnded(*this, status, std::exchange(keyWaitFoundNew_, false) || changed);
    backend_->shutdown(*this);
  }
}

void Machine::endNow(int status) {
  if (running_) {
    running_ = false;
    for (const auto& observer : observers_) observer->finish(*this);
  }
  std::fflush(nullptr);
  _exit(status);
}

void Machine::addObserver(std::shared_ptr<Observer> observer) { observers_.push_back(std::move(observer)); }

std::uint8_t Machine::in(std::uint16_t port) {
  switch (port) {
    case kInputStatus1: return inputStatus();
    case kDacData: return dac_.readData();
    case kDacReadIndex: return dac_.state();
    case kDacWriteIndex: return dac_.writeIndex();
    default: return 0xFF;  // nothing answers: the bus floats high
  }
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacWriteIndex: dac_.setWriteIndex(value); break;
    case kDacReadIndex: dac_.setReadIndex(value); break;
    case kDacData: dac_.writeData(value); break;
    default: break;  // no device there
  }
}

// A program polls 3DAh in two loops: while the retrace bit is set, then while it is clear. The
// machine answers on its retrace clock without letting the loops spin: a read during a retrace
// sees the bit set and lets the retrace end; the first two reads of the display period see it
// clear (the one that ends the first loop, and one more, so that a stray read before a wait does
// not cost a frame); the next one sleeps until the next retrace begins and sees it set. So one
// wait for the start of the next retrace costs four reads and one sleep, and returns exactly as
// a retrace begins.
std::uint8_t Machine::inputStatus() {
  switch (phase_) {
    case Phase::Retrace: phase_ = Phase::Display; return kVerticalRetrace | kDisplayDisabled;
    case Phase::Display: phase_ = Phase::DisplaySeen; return 0;
    case Phase::DisplaySeen: phase_ = Phase::DisplaySeenTwice; return 0;
    case Phase::DisplaySeenTwice: break;
  }
  // Whether the retrace shows a new screen, decided once for the backend and the observers:
  // looked at before the wait, as that retrace's blinking will show it (a backend in real time
  // sleeps only for a new screen), and again when the wait met a later retrace. A new screen that
  // a key wait found since the last retrace counts too: the backend has not shown it, and a
  // recorder of retraces alone has not seen it.
  const std::uint64_t asked = retraceNumber_ + 1;
  const bool looked = lookAtScreen(asked);
  bool fresh = std::exchange(keyWaitFoundNew_, false) || looked;
  retraceNumber_ = poweredBackend().waitForRetrace(*this, asked, fresh);
  if (retraceNumber_ != asked && lookAtScreen(retraceNumber_)) fresh = true;
  phase_ = Phase::Retrace;
  ++counters_.retraces;
  backend_->present(*this, fresh);
  for (const auto& observer : observers_) observer->retrace(*this, fresh);
  exitIfQuitRequested();
  return kVerticalRetrace | kDisplayDisabled;
}

void* Machine::linear(std::uint32_t address) {
  if (address >= kFrameAddress && address - kFrameAddress < kFrameWindowSize)
    return frame_.data() + (address - kFrameAddress);
  if (address >= kTextAddress && address - kTextAddress < kTextWindowSize)
    return textMemory_.data() + (address - kTextAddress);
  return nullptr;
}

void Machine::setMode(std::uint8_t mode) {
  for (const auto& observer : observers_) observer->modeSet(*this, mode);
  switch (mode) {
    case kModeText:
      console_.clear();
      dac_.load(defaultPalette03h());
      textColours_ = defaultTextColourMap();
      break;
    case kModeGraphics:
      frame_.fill(0);
      dac_.load(defaultPalette13h());
      break;
    default: return;  // modes this adapter does not offer are ignored, as a BIOS without them does
  }
  mode_ = mode;
  ++counters_.modeSets;
}

void Machine::textRead(std::string_view text) {
  if (!running_) return;
  for (const auto& observer : observers_) observer->textRead(*this, text);
  if (backend_) backend_->textRead(*this, text);
}

void Machine::consoleWrite(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  console_.write(text);
}

int Machine::getch() {
  if (pendingScanCode_ >= 0) {
    const int scan = pendingScanCode_;
    pendingScanCode_ = -1;
    return scan;
  }
  poweredBackend().beforeKeyRead(*this);
  exitIfQuitRequested();
  if (keys_.empty()) {
    ++counters_.keyWaits;
    // The screen as the wait finds it, against the last look, for the observers to record; the
    // backend is shown it at the next retrace or at the end.
    const bool fresh = !observers_.empty() && screen_.changed(*this);
    keyWaitFoundNew_ = keyWaitFoundNew_ || fresh;
    for (const auto& observer : observers_) observer->keyWait(*this, fresh);
    poweredBackend().keyWaitBegins(*this);
    while (keys_.empty()) {
      poweredBackend().waitForKey(*this);
      exitIfQuitRequested();
    }
  }
  ++counters_.keyReads;
  const std::uint16_t key = *keys_.pop();
  const int ch = key & 0xFF;
  if (ch == 0 || ch == 0xE0) {
    pendingScanCode_ = key >> 8;
    return 0;
  }
  return ch;
}

void Machine::requestQuit(int status) { quitStatus.store(status); }

bool Machine::quitRequested() { return quitStatus.load() >= 0; }

int Machine::requestedQuitStatus() { return quitStatus.load(); }

void Machine::exitIfQuitRequested() {
  const int status = quitStatus.load();
  if (status >= 0) std::exit(status);
}

bool Machine::lookAtScreen(std::uint64_t retrace) {
  return (backendShows_ || !observers_.empty()) && screen_.changedAt(*this, retrace);
}

Backend& Machine::poweredBackend() {
  if (!backend_) throw std::logic_error("the machine is not powered on");
  return *backend_;
}

}  // namespace pc
