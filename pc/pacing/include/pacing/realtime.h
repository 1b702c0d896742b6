// A backend that runs in real time (the window, the web page): the one order of its pacing.
//
// The machine tells each wait for a retrace whether that retrace shows a new screen. Only then
// does the wait sleep, until the retrace's deadline (pacing/pacer.h); otherwise the program runs
// on ahead of the clock. Each wait then takes the input that came, and the retrace's screen is
// shown (a new one drawn). Before the program reads a key, and at its end, the backend sleeps
// until the clock catches up with the program, so that the keys typed until that moment are in
// the buffer and the run ends when it should. The run's moments (its start, the first frame on
// screen, the key wait, a final screen held, the finish) are told with the figures RunStats
// counts.
//
// A backend derives from this and supplies only what is its own, the hooks below: its clock's
// now, sleeping until a moment, taking input, showing the screen, telling a moment, holding a
// final screen, closing; the order stays here.
#pragma once

#include <cstdint>

#include "hardware/backend.h"
#include "pacing/pacer.h"
#include "pacing/runstats.h"

namespace pc {

class RealTimeBackend : public Backend {
 public:
  using Clock = RetracePacer::Clock;

  std::uint64_t waitForRetrace(Machine& machine, std::uint64_t retrace, bool newScreen) final;
  void present(const Machine& machine, bool newScreen) final;
  void beforeKeyRead(Machine& machine) final;
  void keyWaitBegins(Machine& machine) final;
  void programEnded(Machine& machine, int status, bool newScreen) final;
  void shutdown(Machine& machine) final;

 protected:
  RealTimeBackend() = default;

  // The run's clock starts now (retrace 0's moment), and the start is told.
  void startClock();
  RunStats& stats() { return stats_; }

  // The clock.
  virtual Clock::time_point now() const = 0;
  // Sleeps until `when` or a little past it (handling what comes meanwhile), each sleep counted
  // in stats(); returns at once when a quit is asked for.
  virtual void sleepUntil(Machine& machine, Clock::time_point when) = 0;
  // After each wait for a retrace, which slept (`slept`) or not: the input that came goes into
  // the machine's keyboard buffer.
  virtual void takeInput(Machine& machine, bool slept) = 0;
  // Shows the screen as it stands; `newScreen` as Backend::present has it. True when something
  // was drawn (the first time, that is the first frame on screen).
  virtual bool show(const Machine& machine, bool newScreen) = 0;
  // Tells of a moment of the run, with the figures then; nobody by default.
  virtual void tellMoment(RunMoment /*moment*/, const RunFigures& /*figures*/) {}
  // At the end: whether the final screen of a run that ended with `status` is held, and holding
  // it (until someone answers it), called once the clock caught up, the screen is shown and the
  // moment told. Otherwise, whether the screen as the run left it is shown.
  virtual bool holdsFinalScreen(int /*status*/) const { return false; }
  virtual void holdFinalScreen(Machine& /*machine*/) {}
  virtual bool showsLastScreen() const { return false; }
  // The backend's own end, after the finish is told.
  virtual void finish(Machine& /*machine*/) {}

 private:
  void catchUp(Machine& machine);
  void tell(RunMoment moment, const Machine* machine);

  RetracePacer pacer_;
  RunStats stats_;
  int endStatus_ = 0;          // the program's, once it ended
  bool endScreenNew_ = false;  // the screen as the run left it is not yet shown
};

}  // namespace pc
