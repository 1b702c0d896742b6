// The recorders of the build (--frames, --gif), the screenshots a window's keys ask for and the
// program's icon for a window: what reads and writes pictures. The build makes the table of
// recorders (pc/record/CMakeLists.txt; empty for a web page) and chooses the file for the rest:
// recording.cpp on a desktop, or norecording.cpp for a web page, which has no recorders and
// no window's screenshots or icon (it has only setUpRecorders).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/options.h"
#include "app/program.h"
#include "backends/setup.h"
#include "hardware/machine.h"

namespace pc {

// A recorder of the build: its option ("--gif") and the value's name ("FILE"), the help's text
// for it (lines without their indent), and how to make it for the option's value. `make` throws
// an exception saying why, one line, when the recorder cannot start; a recorder that fails later
// tells `onError` once, and records nothing more.
struct RecorderEntry {
  const char* option;
  const char* value;
  const char* help;
  std::shared_ptr<Observer> (*make)(const std::filesystem::path& value,
                                    std::function<void(const std::string&)> onError);
};

// The recorders of this build, in the order the run adds them.
std::span<const RecorderEntry> recorderTable();

// Hands the recorders what the command line says of them beside their files (--video-size),
// before they are made, and checks their files: two recordings of one file, however it is
// named, refuse the run. Returns the refusal's line, empty when there is none.
std::string setUpRecorders(const Options& options);
// Once the recorders are made: a recording written into the process's standard output (a pipe,
// /dev/stdout) has it to itself, and what the program prints goes to standard error instead.
void recordersStarted(const Options& options);

// What a screenshot key calls (BackendSetup::screenshot): the emulated screen as it stands, or the
// picture as the window shows it (`shown`), saved as PREFIX-DATE-TIME.png
// (PREFIX-DATE-TIME-window.png) in the pictures folder's TITLE/ (app/userdirs.h), else in the
// current directory; a line on standard error says where or why not, and is returned for the
// window's title. A desktop's only.
std::function<std::string(const Machine&, const Picture* shown)> screenshotter(const Program& program);

// The program's icon (Program::icon, a PNG) as pixels; none when there is none or it cannot be
// read. A desktop's only.
Picture programIcon(const Program& program);

}  // namespace pc
