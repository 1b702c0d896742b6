// Which of SDL's video drivers the window tries, and in what order, from the environment, the
// drivers the build of SDL has and what the Wayland compositor answers; and what to say when
// none of them starts. Plain lists in, plain lists out: SDL takes the order as a hint.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "window/wayland.h"

namespace pc::window {

// The variables the choice reads (empty when unset).
struct VideoEnvironment {
  std::string videoDriver;     // SDL_VIDEODRIVER: a list, with commas
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string runtimeDir;      // XDG_RUNTIME_DIR
  std::string display;         // DISPLAY
  // This process's environment.
  static VideoEnvironment current();
};

struct VideoDrivers {
  std::vector<std::string> tried;  // in order
  // Whether SDL must be told `tried` (it differs from SDL_VIDEODRIVER, or that is unset).
  bool told = false;
  // A line for standard error, after the program's name: the window opens elsewhere than
  // asked, and why. Empty when there is nothing to say.
  std::string notice;
  // `tried` as SDL_VIDEODRIVER would name them.
  std::string list() const;
};

// The drivers to try. SDL_VIDEODRIVER, when set, names them; otherwise every driver of `built`
// (SDL's, in its order) that shows something to someone: not offscreen, dummy or evdev (SDL
// would otherwise fall back to its offscreen driver where there is no display and play the
// opening where nobody sees it), and Wayland only where the environment points to a compositor. SDL's Wayland driver crashes on a
// compositor without a seat (wayland.h), so where Wayland would be tried `probeSeat` is asked,
// and on NoSeat Wayland is left out: the window opens on the X display instead, where one is
// named and X11 is among the drivers. Throws Error "cannot open a window..." when nothing is
// left to try.
VideoDrivers chooseVideoDrivers(const VideoEnvironment& env, const std::vector<std::string>& built,
                                const std::function<WaylandSeat()>& probeSeat);

// Why none of `tried` started ("cannot open a window: ..."), with SDL's own word: the displays
// those drivers looked for, or where a lone Wayland driver looked for its compositor.
std::string noVideoDriverStarted(const VideoEnvironment& env, const std::vector<std::string>& tried,
                                 std::string_view sdlError);

}  // namespace pc::window
