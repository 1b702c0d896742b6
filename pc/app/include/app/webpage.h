// The start-up of a program built for a web page (emscripten): no signals and no executable's
// file; the page passes the command line (Module.arguments: --data DIR for data dropped onto the
// page), and the shipped data is the program's source data, preloaded into the page's file
// system.
#pragma once

#include "app/program.h"

namespace pc {

// main() of a web page's program: runs `program` with the page's command line, then ends with
// exit(), never returning.
[[noreturn]] void webPageMain(int argc, char** argv, const Program& program);

}  // namespace pc
