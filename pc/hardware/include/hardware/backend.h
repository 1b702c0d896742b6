// What a backend is to the machine: how time passes, where the picture goes and where the keys
// come from. The headless, window and any further backend live under pc/backends/, one folder
// each, and implement this; every call gets the machine it serves, so a backend holds no
// reference to a machine of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pc {

class Machine;

class Backend {
 public:
  virtual ~Backend() = default;
  // Blocks until retrace number `retrace` (counted from power-on, the first is 1) begins and
  // returns the number of the retrace that began; on a real clock a program that fell behind
  // meets a later one.
  virtual std::uint64_t waitForRetrace(Machine& machine, std::uint64_t retrace) = 0;
  // Shows the screen as it stands at the start of a retrace.
  virtual void present(const Machine& machine) = 0;
  // Blocks until the keyboard buffer holds a key (feeding it with machine.pressKey), or for a
  // short while; the machine asks again while the buffer stays empty.
  virtual void waitForKey(Machine& machine) = 0;
  // Called when the machine stops, before the process ends.
  virtual void shutdown(Machine& /*machine*/) {}
};

// What the run tells a backend when it starts one.
struct BackendSetup {
  // The program's name: a window's title, the start of the lines a backend writes to standard
  // error, and (upper case) the start of the environment variables it reads.
  std::string programName;
  // The name people see, for a window's title.
  std::string title;
  // Asks the run to save the screen as it stands (a window's screenshot key). May be empty.
  std::function<void(const Machine&)> screenshot;
  // Ends the process at once with `status`, for a backend whose display is gone: recordings
  // finish, and nothing else runs that could touch the display (Machine::endNow). Does not return.
  std::function<void(int status)> endNow;
};

// A backend of the build: its name, whether it starts without being asked for (the first such
// one that starts wins), and how to start it. On failure `create` returns nothing and says why
// in `error`, one line. The table of them is made by the build (pc/backends/CMakeLists.txt).
struct BackendEntry {
  const char* name;
  bool automatic;
  std::unique_ptr<Backend> (*create)(const BackendSetup& setup, std::string& error);
};

}  // namespace pc
