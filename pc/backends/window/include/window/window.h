// The window backend: the emulated PC's screen in an SDL2 window, its keyboard, and the real
// 70.086 Hz retrace clock. The only part of the system that uses SDL.
#pragma once

#include <memory>
#include <string>

#include "backends/setup.h"

namespace pc::window {

// Opens the window. On failure (no display, no video driver) returns nothing and says why in
// `error`, one line.
std::unique_ptr<Backend> create(const BackendSetup& setup, std::string& error);

}  // namespace pc::window
