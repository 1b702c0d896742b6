// What SDL's events ask of the window, read one at a time: the window's own requests (quit,
// a new size, a redraw), its hotkeys (backends/hotkeys.h), the BIOS keyboard words of other key
// presses (keymap.h), and the clicks and buttons that answer a key wait. A hotkey acts once a
// press: SDL's key repeats of it, and any press of it again before it is let go, ask nothing.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "backends/hotkeys.h"

namespace pc::window {

struct WindowRequest {
  enum class Kind {
    nothing,
    quit,    // SDL quits (the Wayland compositor may have gone)
    close,   // the close button
    resize,  // the player or the window manager made the window width x height
    redraw,  // the window must be drawn anew
    hotkey,  // `hotkey`
    key,     // the BIOS keyboard word `key`
    answer,  // a click or a controller's button
    pointerMoved,
    controllerAdded,    // the joystick device `which`
    controllerRemoved,  // the controller of instance `which`
  };
  Kind kind = Kind::nothing;
  Hotkey hotkey = Hotkey::none;
  std::uint16_t key = 0;
  int width = 0, height = 0;
  int which = 0;
};

class WindowInput {
 public:
  WindowRequest read(const SDL_Event& event);

 private:
  WindowRequest readKey(const SDL_KeyboardEvent& key);
  std::vector<SDL_Scancode> heldHotkeys_;  // hotkeys that acted and have not been let go
};

}  // namespace pc::window
