// The opening as the emulated PC's start-up is told of it (app/program.h). Its window icon is
// the desktop's main's to add (SOURCE/main.cpp): a web page has no window to show one.
#pragma once

#include "app/program.h"

const pc::Program& quorvaneProgram();
