#include "app/desktop.h"

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>

#include "app/recording.h"
#include "app/run.h"
#include "app/settings.h"
#include "app/userdirs.h"
#include "files/output.h"
#include "hardware/exitsteps.h"
#include "hardware/machine.h"

namespace pc {

namespace {

// SIGINT, SIGTERM and SIGHUP (the terminal closed) ask the machine to quit at its next wait,
// which comes within a retrace while the program plays, so that the recorders finish and the
// window closes. A program busy without waiting (one that reads a huge story through when it has
// no font, say) would not see that: when the process has not begun to exit a second after the
// signal, the recorders' temporary files are removed and the signal's own default action ends
// it (the shell shows the same status, 128 + the signal's number). SIGPIPE is ignored: the
// program's console output cannot fail on the PC, so a reader of standard output that went
// away changes nothing.
constexpr unsigned kQuitGraceSeconds = 1;
volatile std::sig_atomic_t quitSignal = 0;

void onSignal(int signal) {
  quitSignal = signal;
  exitSignalled(signal);
  Machine::requestQuit(128 + signal);
  alarm(kQuitGraceSeconds);
}

void onQuitGraceOver(int) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(quitSignal, &action, nullptr);
  outfile::removeTemporaries();
  raise(quitSignal);
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = onQuitGraceOver;
  sigaction(SIGALRM, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  // The clean exit has begun: no more grace period.
  setExitStep(ExitStep::StopQuitGrace, [](const ExitCause&) { alarm(0); });
  armExitSteps();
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
  if (const std::string note = whichWindowWins(options.window); !note.empty()) complain(program.name, note);
  return combine(saved, options.window);
}

WindowChoice windowChoice(const Settings& settings) {
  WindowChoice choice;
  choice.fullscreen = settings.fullscreen.value_or(false);
  if (const auto size = windowSize(settings)) {
    choice.width = size->width;
    choice.height = size->height;
  }
  choice.scaling = settings.scaling.value_or(Scaling::Sharp);
  return choice;
}

// What only a window uses: its settings, its icon, screenshots.
void prepareWindow(const Program& program, const Options& options, BackendSetup& setup) {
  std::filesystem::path settingsFile;
  setup.window = windowChoice(windowSettings(program, options, settingsFile));
  setup.windowChanged = [&program, settingsFile, asked = setup.window](const WindowChoice& now) {
    try {
      rememberWindow(settingsFile, asked, now);
    } catch (const Error& e) {
      complain(program.name, std::string("the window's settings are not kept: ") + e.what());
    }
  };
  setup.icon = programIcon(program);
  setup.screenshot = screenshotter(program);
}

}  // namespace

int desktopMain(int argc, char** argv, const Program& program) {
  // Before anything is opened: a file must not become standard output because it was closed.
  if (!outfile::openStandardStreams()) return 2;
  Host host;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) host.executable = exe;
  host.beforeStart = installSignalHandlers;
  host.prepareWindow = prepareWindow;
  return run(program, std::vector<std::string>(argv + 1, argv + argc), host);
}

}  // namespace pc
