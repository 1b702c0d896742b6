#include "app/options.h"

#include "app/recording.h"
#include "app/run.h"

namespace pc {

namespace {

// The build's automatic backends, "A" or "A, then B".
std::string automaticBackends() {
  std::string names;
  for (const BackendEntry& entry : backendTable())
    if (entry.automatic) names += (names.empty() ? "" : ", then ") + std::string(entry.name);
  return names.empty() ? "none" : names;
}

// The recorders' lines of the help: "  --NAME VALUE" in 17 columns, then the help, each of its
// lines indented as far.
std::string recorderHelp() {
  std::string text;
  for (const RecorderEntry& recorder : recorderTable()) {
    std::string head = std::string("  ") + recorder.option + " " + recorder.value;
    head.resize(std::max<std::size_t>(head.size() + 1, 17), ' ');
    text += head;
    for (const char c : std::string_view(recorder.help)) text += c == '\n' ? std::string("\n") + std::string(17, ' ') : std::string(1, c);
    text += '\n';
    if (std::string_view(recorder.option) == "--video")
      text += "  --video-size WxH  the video's size (even sides; 640x480 by default)\n";
  }
  return text;
}

}  // namespace

std::optional<std::array<int, 2>> parseVideoSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto side = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    int value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value < kMinVideoSide || value > kMaxVideoSide || value % 2 != 0) return std::nullopt;
    return value;
  };
  const auto width = side(text.substr(0, x)), height = side(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return std::array<int, 2>{*width, *height};
}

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
      result.options.backend = "headless";
      continue;
    }
    if (arg == "--fullscreen") {
      result.options.window.fullscreen = true;
      continue;
    }
    // The window's options that take a value.
    std::string value;
    const auto takes = [&](const std::string& name) {
      if (arg == name) {
        if (i + 1 >= args.size()) return false;
        value = args[++i];
        return true;
      }
      if (arg.rfind(name + "=", 0) != 0) return false;
      value = arg.substr(name.size() + 1);
      return true;
    };
    if (takes("--from")) {
      result.options.fromScene = value;
      continue;
    }
    if (takes("--backend")) {
      if (value.empty()) return fail("option --backend needs a value");
      result.options.backend = value;
      continue;
    }
    Settings& window = result.options.window;
    if (takes("--window")) {
      window.window = parseWindowSize(value);
      if (!window.window)
        return fail("option --window needs WIDTHxHEIGHT, from " + std::to_string(kMinWindowWidth) + "x" +
                    std::to_string(kMinWindowHeight) + " to " + std::to_string(kMaxWindowSide) + "x" +
                    std::to_string(kMaxWindowSide) + ", not '" + value + "'");
      if (window.scale) return fail("options --window and --scale cannot be used together");
      continue;
    }
    if (takes("--scale")) {
      window.scale = parseScale(value);
      if (!window.scale)
        return fail("option --scale needs a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" + value +
                    "'");
      if (window.window) return fail("options --window and --scale cannot be used together");
      continue;
    }
    if (takes("--scaling")) {
      window.scaling = parseScaling(value);
      if (!window.scaling) return fail("option --scaling takes sharp, nearest, integer or crt, not '" + value + "'");
      continue;
    }
    if (takes("--video-size")) {
      const auto size = parseVideoSize(value);
      if (!size)
        return fail("option --video-size needs WIDTHxHEIGHT, even, from " + std::to_string(kMinVideoSide) + "x" +
                    std::to_string(kMinVideoSide) + " to " + std::to_string(kMaxVideoSide) + "x" +
                    std::to_string(kMaxVideoSide) + ", not '" + value + "'");
      result.options.videoSize = *size;
      continue;
    }
    if (arg == "--backend" || arg == "--window" || arg == "--scale" || arg == "--scaling" || arg == "--from" ||
        arg == "--video-size")
      return fail("option " + arg + " needs a value");
    // The options that name a file or folder: --data and the recorders'.
    std::optional<std::string> pathOption;
    const auto takesPath = [&](const std::string& name) {
      if (arg != name && arg.rfind(name + "=", 0) != 0) return false;
      pathOption = name;
      return takes(name);
    };
    if (takesPath("--data")) {
      if (!value.empty()) result.options.dataDir = std::filesystem::path(value);
    } else {
      for (const RecorderEntry& recorder : recorderTable()) {
        if (!takesPath(recorder.option)) continue;
        if (!value.empty()) result.options.recordings[recorder.option] = std::filesystem::path(value);
        break;
      }
    }
    if (pathOption) {
      if (value.empty()) return fail("option " + *pathOption + " needs a value");
      continue;
    }
    if (!arg.empty() && arg[0] == '-') return fail("unknown option '" + arg + "'");
    return fail("unexpected argument '" + arg + "' (the opening takes none)");
  }
  return result;
}

namespace {

// "a, b or c"
std::string sceneNames(const Program& program) {
  std::string names;
  for (std::size_t i = 0; i < program.scenes.size(); ++i)
    names += std::string(i == 0 ? "" : i + 1 == program.scenes.size() ? " or " : ", ") + program.scenes[i].name;
  return names;
}

// The help's lines for --from, when the program has scenes to start at.
std::string fromHelp(const Program& program) {
  if (program.scenes.empty()) return "";
  return "  --from SCENE   play from the start of SCENE (" + sceneNames(program) +
         R"(), the machine as a whole
                 run finds it there, for trying a changed file without the rest
)";
}

}  // namespace

Entry runEntry(const Program& program, const Options& options) {
  if (!options.fromScene) return program.entry;
  for (const Scene& scene : program.scenes)
    if (*options.fromScene == scene.name) return scene.entry;
  throw Error(program.scenes.empty()
                  ? "option --from: " + program.name + " has no scenes to start at"
                  : "option --from needs " + sceneNames(program) + ", not '" + *options.fromScene + "'");
}

std::string helpText(const Program& program) {
  return "Usage: " + program.name + " [OPTION]...\n" + program.about + R"(

The program itself takes no arguments; these options set up the machine it runs on.

  --backend NAME run on the backend NAME, one of this build's: )" +
         backendNames() + R"(
                 (or $)" +
         environmentVariable(program.name, "BACKEND") + R"(=NAME); without one, the first that
                 starts of those that start by themselves: )" +
         automaticBackends() + R"(
  --headless     --backend headless: no window, a virtual clock on which every
                 retrace comes at once and the key wait is answered at once (for
                 tests and recording)
  --data DIR     read the data files ()" +
         program.dataFiles + R"() from DIR
)" + recorderHelp() + fromHelp(program) +
         R"(  --fullscreen   open the window fullscreen
  --window WxH   open the window at W x H pixels (e.g. 960x720), not fullscreen
  --scale N      open the window at 320x240 times N, not fullscreen
  --scaling WAY  how the picture fills the window: sharp (every pixel the same
                 size, only the edges between pixels blended; the default),
                 nearest (no blending, pixels one row or column apart in size),
                 integer (whole multiples only, black bars around), crt (the
                 monitor's look: sharp's pixels drawn as 400 scanlines, lightly
                 blended along the row, as bright as sharp)
  --help         show this help and exit
  --version      show the version and exit

Without --headless the opening plays in a window at the VGA's 70.086 Hz. Any key,
a mouse click or a game controller's button answers the program's key wait;
Alt+Enter or F11 toggles fullscreen; F10 changes the scaling; F12 saves a
screenshot of the emulated screen, Shift+F12 one of the picture as the window
shows it, both named by date and time in the pictures folder's )" +
         program.title + R"(/
(xdg-user-dir PICTURES); closing the window or Ctrl+C ends the run at once. After
a fatal error the window keeps the message on the screen until a key.
Fullscreen, the window's size and the scaling are kept for the next run in
$XDG_CONFIG_HOME/)" +
         program.name + "/" + program.name + R"(.conf (~/.config/ when unset; the same names as the
options, which win).

Exit status: 0 after a normal run or when the window is closed, 1 after the
program's own fatal error, 2 for a bad command line, a machine that cannot
start (no display: use --headless), a display lost during the run or a
recording that cannot be written, 129 after SIGHUP, 130 after Ctrl+C (SIGINT),
143 after SIGTERM.
)";
}

std::string versionText(const Program& program) {
  std::string text = program.name + " " + program.version;
  if (!program.versionNote.empty()) text += " (" + program.versionNote + ")";
  return text + "\n";
}

}  // namespace pc
