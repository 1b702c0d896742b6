// The web backend: the emulated PC's screen on a canvas of a web page, its keyboard and taps,
// and the real 70.086 Hz retrace clock, in a program built with emscripten. The page around it
// (page.js, the page template page.html.in) and its calls into the page (library.js) are in
// this folder too.
#pragma once

#include <memory>
#include <string>

#include "backends/setup.h"

namespace pc::web {

// Starts on the page that loaded the program; never fails.
std::unique_ptr<Backend> create(const BackendSetup& setup);

}  // namespace pc::web
