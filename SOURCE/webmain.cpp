// The web page's entry: the emulated PC starts on the page and runs the opening.
#include "SOURCE/program.h"
#include "app/webpage.h"

int main(int argc, char** argv) { pc::webPageMain(argc, argv, quorvaneProgram()); }
