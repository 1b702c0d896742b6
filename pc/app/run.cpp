#include "app/run.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/options.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/userdirs.h"
#include "dos/datadir.h"
#include "hardware/machine.h"

namespace pc {

namespace {

// One line on standard error, after the program's name. (stdio rather than iostreams: a web
// page's program would be a third larger with them.)
void complain(const std::string& name, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
}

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

// The window as the settings file and the command line choose it (the command line wins). The
// file's warnings go to standard error.
Settings windowSettings(const Program& program, const Options& options, std::filesystem::path& file) {
  file = settingsPath(UserEnvironment::current(), program.name);
  Settings saved;
  if (!file.empty()) {
    const SettingsFile read = readSettings(file);
    for (const std::string& warning : read.warnings) complain(program.name, warning);
    saved = read.settings;
  }
  return combine(saved, options.window);
}

WindowChoice windowChoice(const Settings& settings) {
  WindowChoice choice;
  choice.fullscreen = settings.fullscreen.value_or(false);
  if (const auto size = windowSize(settings)) {
    choice.width = size->width;
    choice.height = size->height;
  }
  choice.scaling = std::string(scalingName(settings.scaling.value_or(Scaling::Sharp)));
  return choice;
}

}  // namespace

int run(const Program& program, const std::vector<std::string>& args, const Host& host) {
  const std::string& name = program.name;
  const ParsedCommandLine parsed = parseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommandLine::Action::Help: std::fputs(helpText(program).c_str(), stdout); return 0;
    case ParsedCommandLine::Action::Version: std::fputs(versionText(program).c_str(), stdout); return 0;
    case ParsedCommandLine::Action::Error:
      std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name.c_str(), parsed.error.c_str(), name.c_str());
      return 2;
    case ParsedCommandLine::Action::Run: break;
  }
  const Options& options = parsed.options;
  // The data directory is settled for the whole run before the program starts.
  std::filesystem::path data;
  if (options.dataDir) {
    data = *options.dataDir;
  } else {
    // A current directory whose path cannot be had (deeper than PATH_MAX) holds no data for the
    // run: the program's own data is used, and without that the run says why.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    data = defaultDataDir(program.data, cwd, host.executable);
    if (data.empty()) {
      complain(name, "cannot find the current directory: " + ec.message());
      return 2;
    }
  }
  if (const auto error = setDataDir(data)) {
    complain(name, *error);
    return 2;
  }

  if (host.beforeStart) host.beforeStart();
  BackendSetup setup;
  setup.programName = program.name;
  setup.title = program.title;
  setup.endNow = [](int status) { Machine::get().endNow(status); };
  if (!options.headless) {
    // What only a window uses: its settings, its icon, screenshots.
    std::filesystem::path settingsFile;
    setup.window = windowChoice(windowSettings(program, options, settingsFile));
    setup.windowChanged = [&program, settingsFile, asked = setup.window](const WindowChoice& now) {
      if (const auto error = rememberWindow(settingsFile, asked, now))
        complain(program.name, "the window's settings are not kept: " + *error);
    };
    setup.icon = programIcon(program);
    setup.screenshot = screenshotter(program);
  }
  std::string error;
  std::unique_ptr<Backend> backend = startBackend(options, setup, error);
  if (!backend) {
    complain(name, error + "; run with --headless to play without a window");
    return 2;
  }
  Machine& machine = Machine::get();
  machine.powerOn(std::move(backend));
  // A recorder that fails mid-run says why and ends the run with status 2 at the next wait.
  static bool recordingFailed = false;
  const auto onRecordError = [name](const std::string& message) {
    complain(name, message);
    recordingFailed = true;
    Machine::requestQuit(2);
  };
  if (const auto why = addRecorders(machine, options, onRecordError)) {
    complain(name, *why);
    return 2;
  }
  program.entry();
  machine.shutdown();
  return recordingFailed ? 2 : 0;
}

}  // namespace pc
