// The start-up that only a desktop has: closed standard streams, SIGINT, SIGTERM, SIGHUP and
// SIGPIPE, and the executable's own file (/proc/self/exe) for the installed data. A web page starts app/run.h without
// it.
#pragma once

#include "app/program.h"

namespace pc {

// main() of a desktop program: runs `program` with the process's command line.
int desktopMain(int argc, char** argv, const Program& program);

}  // namespace pc
