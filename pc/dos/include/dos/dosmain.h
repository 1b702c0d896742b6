// Included by the program's main file only. Its `void main()` becomes `pc_main`; the emulated
// PC's own main() starts the machine, reads the emulator's options and calls it, the way SDL's
// main wrapper does.
#pragma once

#include "dos/dos.h"

#define main pc_main
void pc_main();
