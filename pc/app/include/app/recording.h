// The recorders of the build (--frames, --gif), the screenshots a window's keys ask for and the
// program's icon for a window: what reads and writes pictures. The build makes the table of
// recorders (pc/record/CMakeLists.txt; empty for a web page) and chooses the file for the rest:
// recording.cpp on a desktop, or norecording.cpp for a web page, which has no recorders and
// no window's screenshots or icon (it has only startRecorders, which makes none).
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

// Makes the recorders the command line asks for, in the table's order, and adds them to
// `machine` once all of them are made. Two that name one file (however named) refuse the run,
// as does one that cannot start; a refused run commits nothing: the outputs already made are
// discarded, so the files they stand for stay as they were, and the reason is one line on
// standard error after `name`. A signal's quit during the making (a FIFO's open that it
// interrupted) ends the run with the signal's status, saying nothing. Returns the status of a
// refused run, else 0. A recording into standard output (a pipe, /dev/stdout) has it to itself:
// what the program prints goes to standard error instead.
int startRecorders(const std::string& name, const Options& options, Machine& machine,
                   const std::function<void(const std::string&)>& onError);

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
