#include "app/options.h"

namespace pc {

namespace {

// Options that take a value, as "--name VALUE" or "--name=VALUE".
struct ValueOption {
  const char* name;
  std::optional<std::filesystem::path> Options::*field;
};

constexpr ValueOption kValueOptions[] = {
    {"--data", &Options::dataDir},
    {"--frames", &Options::framesDir},
    {"--gif", &Options::gifFile},
};

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine result;
  const auto fail = [&](std::string message) {
    result.action = ParsedCommandLine::Action::Error;
    result.error = std::move(message);
    return result;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.action = ParsedCommandLine::Action::Help;
      return result;
    }
    if (arg == "--version") {
      result.action = ParsedCommandLine::Action::Version;
      return result;
    }
    if (arg == "--headless") {
      result.options.headless = true;
      continue;
    }
    bool matched = false;
    for (const ValueOption& option : kValueOptions) {
      const std::string name = option.name;
      std::string value;
      if (arg == name) {
        if (i + 1 >= args.size()) return fail("option " + name + " needs a value");
        value = args[++i];
      } else if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
      } else {
        continue;
      }
      if (value.empty()) return fail("option " + name + " needs a value");
      result.options.*option.field = std::filesystem::path(value);
      matched = true;
      break;
    }
    if (!matched) {
      if (!arg.empty() && arg[0] == '-') return fail("unknown option '" + arg + "'");
      return fail("unexpected argument '" + arg + "' (the opening takes none)");
    }
  }
  return result;
}

std::string helpText(const Program& program) {
  return "Usage: " + program.name + " [OPTION]...\n" + program.about + R"(

The program itself takes no arguments; these options set up the machine it runs on.

  --headless     run without a window, on a virtual clock: every retrace comes at
                 once and the key wait is answered at once (for tests and recording)
  --data DIR     read the data files ()" +
         program.dataFiles + R"() from DIR
  --frames DIR   write every frame the program waits for as DIR/000000.png,
                 DIR/000001.png, ... (DIR is created when missing): 320x200 palette
                 PNGs in mode 13h, 720x400 RGB PNGs of the text screen
  --gif FILE     write the run as an animated GIF (640x400, looping) that plays at
                 the true speed; the key wait shows as a two-second hold
  --help         show this help and exit
  --version      show the version and exit

Without --headless the opening plays in a window at the VGA's 70.086 Hz. Any key
answers the program's key wait; Alt+Enter or F11 toggles fullscreen; F12 saves a
screenshot ()" +
         program.screenshotPrefix + "-0001.png, ... in the current directory); closing the window\n" +
         R"(or Ctrl+C ends the run at once.

Exit status: 0 after a normal run or when the window is closed, 1 after the
program's own fatal error, 2 for a bad command line, a machine that cannot
start (no display: use --headless), a display lost during the run or a
recording that cannot be written, 130 after Ctrl+C (SIGINT), 143 after SIGTERM.
)";
}

std::string versionText(const Program& program) {
  std::string text = program.name + " " + program.version;
  if (!program.versionNote.empty()) text += " (" + program.versionNote + ")";
  return text + "\n";
}

}  // namespace pc
