#include <csignal>
#include <cstdio>
#include <iostream>

#include "pc/datadir.h"
#include "pc/machine.h"
#include "pc/options.h"

namespace pc {

namespace {

void onSignal(int signal) { Machine::requestQuit(128 + signal); }

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int run(int argc, char** argv, void (*program)()) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string name = "quorvane";
  const ParsedCommandLine parsed = parseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
      std::cout << helpText(name);
      return 0;
    case ParsedCommandLine::Action::Version:
      std::cout << versionText();
      return 0;
    case ParsedCommandLine::Action::Error:
      std::cerr << name << ": " << parsed.error << "\nTry '" << name << " --help'.\n";
      return 2;
    case ParsedCommandLine::Action::Run:
      break;
  }
  const Options& options = parsed.options;
  if (options.framesDir || options.gifFile) {
    std::cerr << name << ": this build does not support --frames or --gif yet\n";
    return 2;
  }
  // The data directory is settled for the whole run before the program starts.
  if (const auto error = setDataDir(options.dataDir ? *options.dataDir : defaultDataDir())) {
    std::cerr << name << ": " << *error << "\n";
    return 2;
  }

  Machine& machine = Machine::get();
  machine.powerOn(std::make_unique<HeadlessBackend>());
  installSignalHandlers();
  program();
  machine.shutdown();
  return 0;
}

}  // namespace pc
