#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/options.h"
#include "app/recording.h"
#include "dos/datadir.h"
#include "error/quote.h"
#include "hardware/exitsteps.h"
#include "hardware/machine.h"

namespace pc {

namespace {

// After the program's fatal error (status 1) for a data file it could not open, a line on
// standard error says which data folder the run read and why that one; the program's own
// message stays as it is on standard output. A step of the end before the machine shuts down,
// which may hold the window's final screen.
// (Built before main, the line is destroyed only after the steps have run.)
std::string dataLine;
void tellDataAtFatalError(const std::string& name, const std::filesystem::path& dir, const char* why) {
  dataLine = name + ": the data folder read was " + printableName(dir.native()) + " (" + why + ")\n";
  setExitStep(ExitStep::TellDataFolder, [](const ExitCause& cause) {
    if (cause.status == 1 && dataFileMissed()) std::fputs(dataLine.c_str(), stderr);
  });
}

// The backend the player names (--backend, --headless, else NAME_BACKEND in the environment, NAME
// the program's name in capitals); empty for the build's automatic ones.
std::string chosenBackend(const Program& program, const Options& options) {
  if (!options.backend.empty()) return options.backend;
  const char* value = std::getenv(environmentVariable(program.name, "BACKEND").c_str());
  return value ? value : "";
}

const BackendEntry* findBackend(std::string_view name) {
  for (const BackendEntry& entry : backendTable())
    if (name == entry.name) return &entry;
  return nullptr;
}

// What ends the line of a backend that is unknown or did not start: the build's backends.
std::string backendChoices() {
  std::string line = "this build's backends: " + backendNames() + " (--backend NAME chooses one";
  for (const BackendEntry& entry : backendTable())
    if (*entry.note) line += std::string("; ") + entry.note;
  return line + ")";
}

// The backend named `name`, or without a name the automatic ones in the table's order, the
// first that starts winning; one that is not automatic runs only when named, so that a desktop
// without a display says so instead of playing the opening unseen. On failure `error` says why
// each that was tried did not start.
std::unique_ptr<Backend> startBackend(const std::string& name, const BackendSetup& setup, std::string& error) {
  for (const BackendEntry& entry : backendTable()) {
    if (name.empty() ? !entry.automatic : name != entry.name) continue;
    std::string why;
    try {
      return entry.create(setup);
    } catch (const Error& e) {
      why = e.what();
    }
    error += (error.empty() ? "" : "; ") + (why.empty() ? std::string(entry.name) + " did not start" : why);
  }
  if (error.empty()) error = "no backend of this build starts by itself";
  return nullptr;
}

}  // namespace

void complain(const std::string& name, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
}

std::string backendNames() {
  std::string names;
  for (const BackendEntry& entry : backendTable()) names += (names.empty() ? "" : ", ") + std::string(entry.name);
  return names;
}

// Settles the data directory for the whole run, before the program starts: the reason it is the
// one (for the line after a fatal error), or nullptr after saying why there is none.
static const char* settleDataDir(const Program& program, const Options& options, const Host& host) {
  const std::string& name = program.name;
  std::filesystem::path data;
  const char* dataWhy = "named by --data";
  if (options.dataDir) {
    data = *options.dataDir;
  } else {
    // A current directory whose path cannot be had (deeper than PATH_MAX) holds no data for the
    // run: the program's own data is used, and without that the run says why.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    DataFound found = DataFound::CurrentDirectory;
    data = defaultDataDir(program.data, cwd, host.executable, &found);
    if (data.empty()) {
      complain(name, "cannot find the current directory: " + ec.message());
      return nullptr;
    }
    switch (found) {
      case DataFound::CurrentDirectoryHoldsData: dataWhy = "the current directory, which holds data files"; break;
      case DataFound::Installed: dataWhy = "the installed data"; break;
      case DataFound::SourceTree: dataWhy = "the source tree's data, beside the build"; break;
      case DataFound::CurrentDirectory: dataWhy = "the current directory: no installed data was found"; break;
    }
  }
  try {
    setDataDir(data);
  } catch (const Error& e) {
    complain(name, e.what());
    return nullptr;
  }
  return dataWhy;
}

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
  Entry entry = nullptr;
  try {
    entry = runEntry(program, options);
  } catch (const Error& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name.c_str(), e.what(), name.c_str());
    return 2;
  }
  const std::string backendName = chosenBackend(program, options);
  if (!backendName.empty() && !findBackend(backendName)) {
    complain(name, "unknown backend " + quoted(backendName, kEchoLimit) + "; " + backendChoices());
    return 2;
  }
  const char* dataWhy = settleDataDir(program, options, host);
  if (!dataWhy) return 2;

  if (host.beforeStart) host.beforeStart();
  BackendSetup setup;
  setup.programName = program.name;
  setup.title = program.title;
  setup.endNow = [](int status) { Machine::get().endNow(status); };
  const BackendEntry* named = findBackend(backendName);
  if ((!named || named->windowed) && host.prepareWindow) host.prepareWindow(program, options, setup);
  if (named && !named->windowed)
    if (const std::string note = unusedWindowOptions(options.window, backendName); !note.empty()) complain(name, note);
  std::string error;
  std::unique_ptr<Backend> backend = startBackend(backendName, setup, error);
  if (!backend) {
    complain(name, error + "; " + backendChoices());
    return 2;
  }
  Machine& machine = Machine::get();
  machine.powerOn(std::move(backend));
  tellDataAtFatalError(name, dataDir(), dataWhy);
  // A recorder that fails mid-run says why and ends the run with status 2 at the next wait. The
  // recorders keep the flag: they may hear of a failure as exit() ends the run.
  const auto recordingFailed = std::make_shared<bool>(false);
  const auto onRecordError = [name, recordingFailed](const std::string& message) {
    complain(name, message);
    *recordingFailed = true;
    Machine::requestQuit(2);
  };
  if (const int status = startRecorders(name, options, machine, onRecordError); status != 0) return status;
  entry();
  machine.shutdown();
  return *recordingFailed ? 2 : 0;
}

}  // namespace pc
