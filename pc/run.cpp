#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "pc/datadir.h"
#include "pc/machine.h"
#include "pc/options.h"
#include "pc/record/frames.h"
#include "pc/record/gif.h"
#include "pc/record/picture.h"
#ifdef QUORVANE_WINDOW
#include "pc/sdl/sdlbackend.h"
#endif

namespace pc {

namespace {

// SIGINT and SIGTERM ask the machine to quit at its next wait, which comes within a retrace
// while the program plays, so that the recorders finish and the window closes. A program busy
// without waiting (one that reads a huge story through when it has no font, say) would not see
// that: when the process has not begun to exit a second after the signal, the signal's own
// default action ends it (the shell shows the same status, 128 + the signal's number).
constexpr unsigned kQuitGraceSeconds = 1;
volatile std::sig_atomic_t quitSignal = 0;

void onSignal(int signal) {
  quitSignal = signal;
  Machine::requestQuit(128 + signal);
  alarm(kQuitGraceSeconds);
}

void onQuitGraceOver(int) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(quitSignal, &action, nullptr);
  raise(quitSignal);
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  action.sa_handler = onQuitGraceOver;
  sigaction(SIGALRM, &action, nullptr);
  // The clean exit has begun: no more grace period. Registered after the machine's own handler
  // (which Machine::get registers), so it runs before the machine shuts down.
  (void)Machine::get();
  std::atexit([] { alarm(0); });
}

std::unique_ptr<Backend> createHeadless(std::string& /*error*/) {
  return std::make_unique<HeadlessBackend>();
}

// The backends this build has. Without --headless the automatic ones are tried in order and the
// first that starts wins; the headless one runs only when asked for, so that a desktop without
// a display says so instead of playing the opening unseen.
struct BackendChoice {
  const char* name;
  bool automatic;
  std::unique_ptr<Backend> (*create)(std::string& error);
};

constexpr BackendChoice kBackends[] = {
#ifdef QUORVANE_WINDOW
    {"window", true, sdl::createWindowBackend},
#endif
    {"headless", false, createHeadless},
};

std::unique_ptr<Backend> startBackend(const Options& options, std::string& error) {
  for (const BackendChoice& choice : kBackends) {
    if (options.headless ? std::string_view(choice.name) != "headless" : !choice.automatic)
      continue;
    std::string why;
    if (auto backend = choice.create(why)) return backend;
    error = why;
  }
  if (error.empty()) error = "this build has no window";
  return nullptr;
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
  // The data directory is settled for the whole run before the program starts.
  if (const auto error = setDataDir(options.dataDir ? *options.dataDir : defaultDataDir())) {
    std::cerr << name << ": " << *error << "\n";
    return 2;
  }

  installSignalHandlers();
  std::string error;
  std::unique_ptr<Backend> backend = startBackend(options, error);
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
    if (options.framesDir)
      machine.addObserver(std::make_shared<FrameRecorder>(*options.framesDir, onRecordError));
    if (options.gifFile)
      machine.addObserver(std::make_shared<GifRecorder>(*options.gifFile, onRecordError));
  } catch (const RecordError& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return 2;
  }
  program();
  machine.shutdown();
  return recordingFailed ? 2 : 0;
}

}  // namespace pc
