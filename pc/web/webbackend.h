// The web backend: the emulated PC's screen on a canvas of a web page, its keyboard and taps,
// and the real 70.086 Hz retrace clock, in a program built with emscripten.
#pragma once

#include <memory>

#include "pc/machine.h"

namespace pc::web {

std::unique_ptr<Backend> createWebBackend();

}  // namespace pc::web
