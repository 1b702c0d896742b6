#include "app/run.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/options.h"
#include "dos/datadir.h"
#include "hardware/machine.h"
#include "record/frames.h"
#include "record/gif.h"
#include "record/picture.h"

namespace pc {

namespace {

// Without --headless the automatic backends are tried in the table's order and the first that
// starts wins; the headless one runs only when asked for, so that a desktop without a display
// says so instead of playing the opening unseen.
std::unique_ptr<Backend> startBackend(const Options& options, const BackendSetup& setup, std::string& error) {
  for (const BackendEntry& entry : backendTable()) {
    if (options.headless ? std::string_view(entry.name) != "headless" : !entry.automatic) continue;
    std::string why;
    if (auto backend = entry.create(setup, why)) return backend;
    error = why;
  }
  if (error.empty()) error = "this build has no window";
  return nullptr;
}

// F12 in a window: the screen as it stands, as PREFIX-0001.png, ... in the current directory.
void saveScreenshotHere(const Program& program, const Machine& machine) {
  try {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) throw RecordError("cannot find the current directory: " + ec.message());
    const std::filesystem::path file = nextScreenshotPath(dir, program.screenshotPrefix);
    saveScreenshot(machine, file);
    std::fprintf(stderr, "%s: screenshot saved as %s\n", program.name.c_str(), file.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: no screenshot: %s\n", program.name.c_str(), e.what());
  }
}

}  // namespace

int run(const Program& program, const std::vector<std::string>& args, const Host& host) {
  const std::string& name = program.name;
  const ParsedCommandLine parsed = parseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommandLine::Action::Help: std::cout << helpText(program); return 0;
    case ParsedCommandLine::Action::Version: std::cout << versionText(program); return 0;
    case ParsedCommandLine::Action::Error:
      std::cerr << name << ": " << parsed.error << "\nTry '" << name << " --help'.\n";
      return 2;
    case ParsedCommandLine::Action::Run: break;
  }
  const Options& options = parsed.options;
  // The data directory is settled for the whole run before the program starts.
  std::filesystem::path data;
  if (options.dataDir) {
    data = *options.dataDir;
  } else {
    std::error_code ec;
    data = defaultDataDir(program.data, std::filesystem::current_path(ec), host.executable);
  }
  if (const auto error = setDataDir(data)) {
    std::cerr << name << ": " << *error << "\n";
    return 2;
  }

  if (host.beforeStart) host.beforeStart();
  BackendSetup setup;
  setup.programName = program.name;
  setup.title = program.title;
  setup.screenshot = [&program](const Machine& machine) { saveScreenshotHere(program, machine); };
  setup.endNow = [](int status) { Machine::get().endNow(status); };
  std::string error;
  std::unique_ptr<Backend> backend = startBackend(options, setup, error);
  if (!backend) {
    std::cerr << name << ": " << error << "; run with --headless to play without a window\n";
    return 2;
  }
  Machine& machine = Machine::get();
  machine.powerOn(std::move(backend));
  // A recorder that fails mid-run says why and ends the run with status 2 at the next wait.
  static bool recordingFailed = false;
  const auto onRecordError = [name](const std::string& message) {
    std::cerr << name << ": " << message << "\n";
    recordingFailed = true;
    Machine::requestQuit(2);
  };
  try {
    if (options.framesDir) machine.addObserver(std::make_shared<FrameRecorder>(*options.framesDir, onRecordError));
    if (options.gifFile) machine.addObserver(std::make_shared<GifRecorder>(*options.gifFile, onRecordError));
  } catch (const RecordError& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return 2;
  }
  program.entry();
  machine.shutdown();
  return recordingFailed ? 2 : 0;
}

}  // namespace pc
