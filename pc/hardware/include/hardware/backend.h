// What a backend is to the machine: how time passes, where the picture goes and where the keys
// come from. The headless, window and any further backend live under pc/backends/, one folder
// each, and implement this; every call gets the machine it serves, so a backend holds no
// reference to a machine of its own. How a backend is started (its setup, the build's table of
// them) is the backends' own business: backends/setup.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

class Machine;

class Backend {
 public:
  virtual ~Backend() = default;
  // Blocks until retrace number `retrace` (counted from power-on, the first is 1) begins and
  // returns the number of the retrace that began; on a real clock a program that fell behind
  // meets a later one. `newScreen`: whether that retrace shows a screen other than the one the
  // backend was shown last, as the machine found it before the wait (the blinking as retrace
  // `retrace` shows it), so that a backend in real time sleeps only for a new one.
  virtual std::uint64_t waitForRetrace(Machine& machine, std::uint64_t retrace, bool newScreen) = 0;
  // Shows the screen as it stands at the start of a retrace; `newScreen` says whether it differs
  // from the one shown last (a wait that met a later retrace than it asked for was looked at
  // again), and without one there is nothing new to draw.
  virtual void present(const Machine& machine, bool newScreen) = 0;
  // Whether the backend shows the screen, so that the machine looks for a new one at every
  // retrace for it. One that shows nothing (the headless one) is told false but for the
  // retraces that its observers made the machine look at.
  virtual bool showsScreen() const { return true; }
  // Blocks until the keyboard buffer holds a key (feeding it with machine.pressKey), or for a
  // short while; the machine asks again while the buffer stays empty.
  virtual void waitForKey(Machine& machine) = 0;
  // The program reads a key: called before the machine looks in the buffer, for a backend that
  // lets the program run ahead of its clock, to catch up first (the keys typed until that moment
  // are in the buffer then, as on the PC).
  virtual void beforeKeyRead(Machine& /*machine*/) {}
  // The program has begun to wait for a key that is not in the buffer: called once a wait, after
  // the observers' keyWait and before its first waitForKey, for a backend that marks the moment.
  virtual void keyWaitBegins(Machine& /*machine*/) {}
  // The program has read `text` as DOS text (Observer::textRead), after the observers heard of
  // it: for a backend that gives what the program reads to someone who cannot see the screen.
  virtual void textRead(Machine& /*machine*/, std::string_view /*text*/) {}
  // The program has ended with `status` (0 when it returned, exit()'s status otherwise) and its
  // recordings are finished; called before shutdown. `newScreen`: whether the screen as the
  // program left it differs from the one the backend was shown last (one written after the last
  // retrace, a fatal error's message). Called right before shutdown, where a backend that someone
  // watches may keep the last screen up a while: the window does after a fatal error (status 1),
  // until a key.
  virtual void programEnded(Machine& /*machine*/, int /*status*/, bool /*newScreen*/) {}
  // Called when the machine stops, before the process ends.
  virtual void shutdown(Machine& /*machine*/) {}
};

}  // namespace pc
