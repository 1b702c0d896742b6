// The process's entry: the emulated PC starts on this desktop and runs the opening, its window
// with the program's icon.
#include <span>

#include "SOURCE/program.h"
#include "app/desktop.h"

namespace quorvane {
extern const std::span<const unsigned char> icon;  // packaging/quorvane.png, embedded by the build
}

int main(int argc, char** argv) {
  pc::Program program = quorvaneProgram();
  program.icon = quorvane::icon;
  return pc::desktopMain(argc, argv, program);
}
