// The run: the command line, the data directory, a backend from the build's table, the
// recorders, the program, the end. What it needs of the host it runs on comes in a Host, so that
// a desktop (app/desktop.h) and a web page start the same run.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "backends/setup.h"

namespace pc {

struct Host {
  // This program's executable, to find its installed data; empty when there is none.
  std::filesystem::path executable;
  // Called once the run is to play, before a backend starts: a desktop's signal handling.
  void (*beforeStart)() = nullptr;
  // Called before a backend that shows a window starts (BackendEntry::windowed, or no backend
  // named): what a desktop's window gets from it (the settings file, the icon, screenshots). A
  // web page has none.
  void (*prepareWindow)(const Program& program, const Options& options, BackendSetup& setup) = nullptr;
};

// Runs `program` as the command line `args` (without the command's own name) asks and returns
// the process's status.
int run(const Program& program, const std::vector<std::string>& args, const Host& host);

// One line on standard error: "NAME: MESSAGE". (stdio rather than iostreams: a web page's
// program would be a third larger with them.)
void complain(const std::string& name, const std::string& message);

// The backends of this build, in the order the run tries them (made by the build from
// pc/backends/CMakeLists.txt).
std::span<const BackendEntry> backendTable();
// Their names, in that order: "A, B".
std::string backendNames();

}  // namespace pc
