// The window backend: the emulated PC's screen in an SDL2 window, its keyboard, and the real
// 70.086 Hz retrace clock. The only part of the system that uses SDL.
#pragma once

#include <memory>
#include <string>

#include "backends/setup.h"

namespace pc::window {

// Opens the window. Throws Error saying why, one line, when it cannot (no display, no video
// driver).
std::unique_ptr<Backend> create(const BackendSetup& setup);

}  // namespace pc::window
