#include "app/options.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/recording.h"
#include "app/run.h"

namespace pc {

namespace {

using Problem = std::optional<std::string>;

// "a, b or c"
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

std::string sizeLimits(int minWidth, int minHeight, int maxSide) {
  return "from " + std::to_string(minWidth) + "x" + std::to_string(minHeight) + " to " + std::to_string(maxSide) + "x" +
         std::to_string(maxSide);
}

Problem needs(const OptionEntry& self) { return "needs " + self.what; }

Problem setBackend(const OptionEntry& self, std::string_view value, Options& options) {
  if (value.empty()) return needs(self);
  options.backend = value;
  return std::nullopt;
}

Problem setHeadless(const OptionEntry&, std::string_view, Options& options) {
  options.backend = "headless";
  return std::nullopt;
}

Problem setDataDir(const OptionEntry& self, std::string_view value, Options& options) {
  if (value.empty()) return needs(self);
  options.dataDir = std::filesystem::path(value);
  return std::nullopt;
}

Problem setRecording(const OptionEntry& self, std::string_view value, Options& options) {
  if (value.empty()) return needs(self);
  options.recordings[self.name] = std::filesystem::path(value);
  return std::nullopt;
}

Problem setVideoSize(const OptionEntry&, std::string_view value, Options& options) {
  const auto size = parseVideoSize(value);
  if (!size)
    return "needs WIDTHxHEIGHT, even, " + sizeLimits(kMinVideoSide, kMinVideoSide, kMaxVideoSide) + ", not " +
           quoted(value, kEchoLimit);
  options.videoSize = *size;
  return std::nullopt;
}

Problem setFromScene(const OptionEntry&, std::string_view value, Options& options) {
  options.fromScene = value;
  return std::nullopt;
}

Problem setFullscreen(const OptionEntry&, std::string_view, Options& options) {
  options.window.fullscreen = true;
  return std::nullopt;
}

Problem setWindow(const OptionEntry&, std::string_view value, Options& options) {
  options.window.window = parseWindowSize(value);
  if (!options.window.window)
    return "needs WIDTHxHEIGHT, " + sizeLimits(kMinWindowWidth, kMinWindowHeight, kMaxWindowSide) + ", not " +
           quoted(value, kEchoLimit);
  return std::nullopt;
}

Problem setScale(const OptionEntry&, std::string_view value, Options& options) {
  options.window.scale = parseScale(value);
  if (!options.window.scale)
    return "needs a whole number from 1 to " + std::to_string(kMaxScale) + ", not " + quoted(value, kEchoLimit);
  return std::nullopt;
}

Problem setScaling(const OptionEntry& self, std::string_view value, Options& options) {
  options.window.scaling = parseScaling(value);
  if (!options.window.scaling) return "takes " + listed(self.choices) + ", not " + quoted(value, kEchoLimit);
  return std::nullopt;
}

std::vector<std::string> backendChoices() {
  std::vector<std::string> names;
  for (const BackendEntry& entry : backendTable()) names.emplace_back(entry.name);
  return names;
}

std::vector<std::string> scalingChoices() {
  std::vector<std::string> names;
  Scaling scaling = Scaling::Sharp;
  do {
    names.emplace_back(scalingName(scaling));
    scaling = nextScaling(scaling);
  } while (scaling != Scaling::Sharp);
  return names;
}

// The options before the recorders' in the help.
std::vector<OptionEntry> machineOptions() {
  return {
      {.name = "--backend",
       .value = "NAME",
       .what = "a backend's name",
       .help = "run on the backend NAME, one of this build's: {BACKENDS}\n"
               "(or ${BACKEND_VARIABLE}=NAME); without one, the first that\n"
               "starts of those that start by themselves: {AUTOMATIC}",
       .choices = backendChoices(),
       .setting = "backend",
       .apply = setBackend},
      {.name = "--headless",
       .help = "--backend headless: no window, a virtual clock on which every\n"
               "retrace comes at once and the key wait is answered at once (for\n"
               "tests and recording)",
       .setting = "backend",
       .apply = setHeadless},
      {.name = "--data",
       .value = "DIR",
       .what = "a folder",
       .help = "read the data files ({DATA_FILES}) from DIR",
       .apply = setDataDir},
  };
}

// The recorders' options, --video-size after --video.
std::vector<OptionEntry> recorderOptions() {
  std::vector<OptionEntry> options;
  for (const RecorderEntry& recorder : recorderTable()) {
    const std::string value = recorder.value;
    options.push_back({.name = recorder.option,
                       .value = value,
                       .what = value == "DIR" ? "a folder" : "a file",
                       .help = recorder.help,
                       .apply = setRecording});
    if (std::string_view(recorder.option) == "--video")
      options.push_back({.name = "--video-size",
                         .value = "WxH",
                         .what = "WIDTHxHEIGHT",
                         .help = "the video's size (even sides; 640x480 by default)",
                         .apply = setVideoSize});
  }
  return options;
}

// The options after the recorders': the scene, the window's, and the two that only tell.
std::vector<OptionEntry> runOptions() {
  using Action = ParsedCommandLine::Action;
  return {
      {.name = "--from",
       .value = "SCENE",
       .what = "a scene's name",
       .help = "play from the start of SCENE ({SCENES}), the machine as a whole\n"
               "run finds it there, for trying a changed file without the rest",
       .needsScenes = true,
       .apply = setFromScene},
      {.name = "--fullscreen", .help = "open the window fullscreen", .apply = setFullscreen},
      {.name = "--window",
       .value = "WxH",
       .what = "WIDTHxHEIGHT",
       .help = "open the window at W x H pixels (e.g. 960x720), not fullscreen",
       .setting = "window size",
       .apply = setWindow},
      {.name = "--scale",
       .value = "N",
       .what = "a whole number",
       .help = "open the window at 320x240 times N, not fullscreen",
       .setting = "window size",
       .apply = setScale},
      {.name = "--scaling",
       .value = "WAY",
       .what = "a way of scaling",
       .help = "how the picture fills the window: sharp (every pixel the same\n"
               "size, only the edges between pixels blended; the default),\n"
               "nearest (no blending, pixels one row or column apart in size),\n"
               "integer (whole multiples only, black bars around), crt (the\n"
               "monitor's look: sharp's pixels drawn as 400 scanlines, lightly\n"
               "blended along the row, as bright as sharp)",
       .choices = scalingChoices(),
       .apply = setScaling},
      {.name = "--help", .help = "show this help and exit", .action = Action::Help},
      {.name = "--version", .help = "show the version and exit", .action = Action::Version},
  };
}

}  // namespace

std::vector<OptionEntry> optionTable() {
  std::vector<OptionEntry> table;
  for (std::vector<OptionEntry> part : {machineOptions(), recorderOptions(), runOptions()})
    std::move(part.begin(), part.end(), std::back_inserter(table));
  return table;
}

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

namespace {

// The entry that `arg` names, as "--NAME", or "--NAME=VALUE" for one with a value (then given
// in `value`); null for none.
const OptionEntry* findOption(const std::vector<OptionEntry>& table, std::string_view arg,
                              std::optional<std::string_view>& value) {
  for (const OptionEntry& entry : table) {
    if (arg == entry.name) return &entry;
    if (!entry.value.empty() && arg.starts_with(entry.name + "=")) {
      value = arg.substr(entry.name.size() + 1);
      return &entry;
    }
  }
  return nullptr;
}

// What is wrong with `entry` coming after the options `given` (each setting to the first
// option that gave it): a setting given again by another option, or an option with a value
// given twice. A flag may be repeated: it says the same again.
// Both are entries of one table, so their addresses give the table's order.
Problem repeated(const OptionEntry& entry, std::map<std::string, const OptionEntry*>& given) {
  const auto [first, fresh] = given.emplace(entry.setting.empty() ? entry.name : entry.setting, &entry);
  if (fresh || (first->second == &entry && entry.value.empty())) return std::nullopt;
  if (first->second == &entry) return "option " + entry.name + " given twice";
  const bool inOrder = first->second < &entry;
  return "options " + (inOrder ? first->second->name : entry.name) + " and " +
         (inOrder ? entry.name : first->second->name) + " cannot be used together";
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  const std::vector<OptionEntry> table = optionTable();
  ParsedCommandLine result;
  const auto fail = [&](std::string message) {
    result.action = ParsedCommandLine::Action::Error;
    result.error = std::move(message);
    return result;
  };
  std::map<std::string, const OptionEntry*> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string_view> value;
    const OptionEntry* entry = findOption(table, arg, value);
    if (!entry) {
      if (!arg.empty() && arg[0] == '-') return fail("unknown option " + quoted(arg, kEchoLimit));
      return fail("unexpected argument " + quoted(arg, kEchoLimit) + " (the opening takes none)");
    }
    if (entry->action != ParsedCommandLine::Action::Run) {
      result.action = entry->action;
      return result;
    }
    // A value is the option's own after '=', else the next argument unless that is an option.
    if (!entry->value.empty() && !value) {
      if (i + 1 >= args.size() || args[i + 1].starts_with("--"))
        return fail("option " + entry->name + " " + *needs(*entry));
      value = args[++i];
    }
    if (const Problem problem = entry->apply(*entry, value.value_or(""), result.options))
      return fail("option " + entry->name + " " + *problem);
    if (const Problem problem = repeated(*entry, given)) return fail(*problem);
  }
  if (given.contains("--video-size") && !result.options.recordings.contains("--video"))
    return fail("option --video-size needs --video: it sizes the video");
  return result;
}

namespace {

// The help's text of one option: "  --NAME VALUE" in 17 columns (two spaces after a longer
// one), then its lines, each indented as far.
constexpr std::size_t kHelpColumn = 17;

std::string optionHelp(const OptionEntry& entry) {
  std::string text = "  " + entry.name + (entry.value.empty() ? "" : " " + entry.value);
  text += text.size() < kHelpColumn ? std::string(kHelpColumn - text.size(), ' ') : "  ";
  for (const char c : entry.help) text += c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, c);
  return text + '\n';
}

// The build's automatic backends, "A" or "A, then B".
std::string automaticBackends() {
  std::string names;
  for (const BackendEntry& entry : backendTable())
    if (entry.automatic) names += (names.empty() ? "" : ", then ") + std::string(entry.name);
  return names.empty() ? "none" : names;
}

std::vector<std::string> sceneNames(const Program& program) {
  std::vector<std::string> names;
  for (const Scene& scene : program.scenes) names.push_back(scene.name);
  return names;
}

// `text` with each {NAME} of `names` replaced by its value.
std::string filledIn(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
  for (const auto& [name, value] : names)
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  return text;
}

// The options' lines of the help.
std::string optionsHelp(const Program& program) {
  std::string text;
  for (const OptionEntry& entry : optionTable())
    if (!entry.needsScenes || !program.scenes.empty()) text += optionHelp(entry);
  return filledIn(text, {{"{BACKENDS}", backendNames()},
                         {"{AUTOMATIC}", automaticBackends()},
                         {"{BACKEND_VARIABLE}", environmentVariable(program.name, "BACKEND")},
                         {"{DATA_FILES}", program.dataFiles},
                         {"{SCENES}", listed(sceneNames(program))}});
}

}  // namespace

Entry runEntry(const Program& program, const Options& options) {
  if (!options.fromScene) return program.entry;
  for (const Scene& scene : program.scenes)
    if (*options.fromScene == scene.name) return scene.entry;
  throw Error(program.scenes.empty() ? "option --from: " + program.name + " has no scenes to start at"
                                     : "option --from needs " + listed(sceneNames(program)) + ", not " +
                                           quoted(*options.fromScene, kEchoLimit));
}

std::string helpText(const Program& program) {
  return "Usage: " + program.name + " [OPTION]...\n" + program.about + R"(

The program itself takes no arguments; these options set up the machine it runs on.

)" + optionsHelp(program) +
         R"(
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
