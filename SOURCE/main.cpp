// The process's entry: the emulated PC starts on this desktop and runs the opening.
#include "SOURCE/program.h"
#include "app/desktop.h"

int main(int argc, char** argv) { return pc::desktopMain(argc, argv, quorvaneProgram()); }
