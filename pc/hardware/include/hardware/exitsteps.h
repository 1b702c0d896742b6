// The end of the process, as one list of named steps in their order.
//
// However the process ends with a status (main returns, the program calls exit(), its fatal
// error among those, a signal's quit request reaches a wait), the same steps run, once, in the
// order ExitStep lists them, before the C library's own exit handlers and the destructors of
// statics. The part of the run that owns a step sets it; a step not set is passed over. Each
// step is told the status and how the process ends (ExitCause), and decides from that what it
// does: the data folder is told only after a fatal error, the window holds its final screen
// only then.
//
// The program's calls of exit() come here first (the link's --wrap=exit, exitsteps.cpp); main's
// return and exit() called from inside a library come through the one exit handler that
// armExitSteps registers (glibc's on_exit, which passes the status on; a C library without it,
// a web page's, runs the steps with status 0).
#pragma once

namespace pc {

enum class ExitStep {
  StopQuitGrace,    // a desktop's: the clean exit has begun, no more grace after a signal
  TellDataFolder,   // the run's: after a fatal error for a missing data file, the folder it read
  ShutDownMachine,  // the machine's: the recorders finish, the backend hears the status and ends
};
inline constexpr int kExitSteps = 3;

// Why the process ends: `status`, and whether that is a normal end (status 0), an error (any
// other status: 1 the program's fatal error, 2 the run's), or a signal's quit (128 + the signal
// noted by exitSignalled).
struct ExitCause {
  enum class Kind { Normal, Error, Signal };
  int status = 0;
  Kind kind = Kind::Normal;
};

// Sets what `step` does at the end, in place of what it did (nullptr: nothing). A plain function,
// so that the list is there to the very end; what it needs it keeps in statics of its own.
void setExitStep(ExitStep step, void (*what)(const ExitCause&));
// Registers the exit handler that runs the steps, once however often it is called. Called when
// the run has begun (by the machine's power-on or a desktop's start-up), not before main: the
// handler must run before the statics the run made are destroyed.
void armExitSteps();
// Runs every step that is set, in order, the first time it is called; later calls do nothing.
void runExitSteps(int status);
// Notes that the quit under way is signal `signal`'s (status 128 + signal). Async-signal-safe.
void exitSignalled(int signal) noexcept;
// How a process ending with `status` now ends.
ExitCause exitCause(int status);

}  // namespace pc
