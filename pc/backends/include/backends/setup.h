// How the run starts a backend, and the build's table of them: what the backends and the start-up
// (pc/app) share, and the machine never sees (its side of a backend is hardware/backend.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/picture.h"
#include "display/scaler.h"
#include "error/error.h"
#include "hardware/backend.h"

namespace pc {

// How a window shows the screen: as the player asked (options, settings file), or as the player
// has changed it during the run.
struct WindowChoice {
  bool fullscreen = false;
  int width = 0, height = 0;  // the window's size when not fullscreen; 0 for the backend's own choice
  Scaling scaling = Scaling::Sharp;
  bool operator==(const WindowChoice&) const = default;
};

// What the run tells a backend when it starts one.
struct BackendSetup {
  // The program's name: a window's title, the start of the lines a backend writes to standard
  // error, and (upper case) the start of the environment variables it reads.
  std::string programName;
  // The name people see, for a window's title.
  std::string title;
  // Asks the run to save a screenshot (a window's screenshot keys): the emulated screen as it
  // stands, or with `shown` the picture as the window shows it. Returns one line saying where it
  // went, or why not. May be empty.
  std::function<std::string(const Machine&, const Picture* shown)> screenshot;
  // How the window is to show the screen, and whom to tell when the player changes it: called
  // once, as the window closes, with the choice then (its size 0 when the player did not change
  // it). May be empty.
  WindowChoice window;
  std::function<void(const WindowChoice&)> windowChanged;
  // The program's icon, for a window: an RGB picture (empty for none).
  Picture icon;
  // Ends the process at once with `status`, for a backend whose display is gone: recordings
  // finish, and nothing else runs that could touch the display (Machine::endNow). Does not return.
  std::function<void(int status)> endNow;
};

// A program's environment variable NAME_SUFFIX: its name in capitals, '-' as '_'
// ("quorvane", "BACKEND": QUORVANE_BACKEND).
std::string environmentVariable(std::string_view programName, std::string_view suffix);

// A backend of the build: its name, whether it starts without being asked for (the first such
// one that starts wins), and how to start it. `create` throws Error saying why, one line, when
// the backend cannot start. The table of them is made by the build (pc/backends/CMakeLists.txt).
struct BackendEntry {
  const char* name;
  bool automatic;
  std::unique_ptr<Backend> (*create)(const BackendSetup& setup);
  // Whether it shows the screen in a window, which the run prepares (app/run.h's Host).
  bool windowed = true;
  // What the list of the build's backends says of it beside the names; empty for nothing.
  const char* note = "";
};

}  // namespace pc
