// The opening as the emulated PC's start-up is told of it (app/program.h).
#pragma once

#include "app/program.h"

const pc::Program& quorvaneProgram();
