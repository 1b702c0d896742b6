// The process's entry: the emulated PC starts, then runs the program's own main.
#include "pc/options.h"

void pc_main();

int main(int argc, char** argv) { return pc::run(argc, argv, pc_main); }
