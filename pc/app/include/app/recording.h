// The recorders a run's command line asks for (--frames, --gif) and the screenshot a window's
// key asks for. The build chooses the file: recording.cpp with the recorders (pc/record), or
// norecording.cpp for a build that has none (the web page: no libpng or giflib there).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/program.h"
#include "hardware/machine.h"

namespace pc {

// Adds to `machine` the recorders that `options` ask for; one that fails mid-run calls `failed`
// with why. Returns why when one cannot start.
std::optional<std::string> addRecorders(Machine& machine, const Options& options,
                                        const std::function<void(const std::string&)>& failed);

// What a screenshot key calls: the screen as it stands saved as PREFIX-0001.png, ... in the
// current directory, a line on standard error saying where or why not. Empty without recorders.
std::function<void(const Machine&)> screenshotter(const Program& program);

}  // namespace pc
