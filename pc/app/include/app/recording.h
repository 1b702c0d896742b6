// The recorders a run's command line asks for (--frames, --gif), the screenshots a window's keys
// ask for and the program's icon for a window: what reads and writes pictures. The build
// chooses the file: recording.cpp with the recorders (pc/record) and libpng, or norecording.cpp
// for a build that has none (the web page: no libpng or giflib there).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/program.h"
#include "backends/setup.h"
#include "hardware/machine.h"

namespace pc {

// Adds to `machine` the recorders that `options` ask for; one that fails mid-run calls `failed`
// with why. Returns why when one cannot start.
std::optional<std::string> addRecorders(Machine& machine, const Options& options,
                                        const std::function<void(const std::string&)>& failed);

// What a screenshot key calls (BackendSetup::screenshot): the emulated screen as it stands, or the
// picture as the window shows it (`shown`), saved as PREFIX-DATE-TIME.png
// (PREFIX-DATE-TIME-window.png) in the pictures folder's TITLE/ (app/userdirs.h), else in the
// current directory; a line on standard error says where or why not, and is returned for the
// window's title. Empty without recorders.
std::function<std::string(const Machine&, const RgbPixels* shown)> screenshotter(const Program& program);

// The program's icon (Program::icon, a PNG) as pixels; none when there is none, it cannot be read
// or the build has no libpng.
RgbPixels programIcon(const Program& program);

}  // namespace pc
