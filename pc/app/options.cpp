#include "app/options.h"

#include <algorithm>
#include <utility>

#include "app/run.h"
#include "optionvalues.h"

namespace pc {

namespace {

using optionvalues::listed;
using optionvalues::needs;
using optionvalues::Problem;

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

Problem setFromScene(const OptionEntry&, std::string_view value, Options& options) {
  options.fromScene = value;
  return std::nullopt;
}

std::vector<std::string> backendChoices() {
  std::vector<std::string> names;
  for (const BackendEntry& entry : backendTable()) names.emplace_back(entry.name);
  return names;
}

using Action = ParsedCommandLine::Action;

// The options before the recorders' in the help.
constexpr OptionEntry kMachineOptions[] = {
    {.name = "--backend",
     .value = "NAME",
     .what = "a backend's name",
     .help = "run on the backend NAME, one of this build's: {BACKENDS}\n"
             "(or ${BACKEND_VARIABLE}=NAME); without one, the first that\n"
             "starts of those that start by themselves: {AUTOMATIC}",
     .choices = backendChoices,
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

// After the recorders' options, before the window's.
constexpr OptionEntry kSceneOption = {.name = "--from",
                                      .value = "SCENE",
                                      .what = "a scene's name",
                                      .help =
                                          "play from the start of SCENE ({SCENES}), the machine as a whole\n"
                                          "run finds it there, for trying a changed file without the rest",
                                      .needsScenes = true,
                                      .apply = setFromScene};

// The last: what the command line asks for instead of a run.
constexpr OptionEntry kTellingOptions[] = {
    {.name = "--help", .help = "show this help and exit", .action = Action::Help},
    {.name = "--version", .help = "show the version and exit", .action = Action::Version},
};

// The parts of the table in the help's order.
std::array<std::span<const OptionEntry>, 5> optionParts() {
  return {kMachineOptions, recorderOptions(), {&kSceneOption, 1}, windowOptions(), kTellingOptions};
}

// An option of the table and its place in it.
struct Found {
  const OptionEntry* entry = nullptr;
  std::size_t place = 0;
};

// The entry that `arg` names, as "--NAME", or "--NAME=VALUE" for one with a value (then given
// in `value`); none for an argument that names none.
Found findOption(std::string_view arg, std::optional<std::string_view>& value) {
  std::size_t place = 0;
  for (const std::span<const OptionEntry> part : optionParts())
    for (const OptionEntry& entry : part) {
      ++place;
      if (!arg.starts_with(entry.name)) continue;
      const std::string_view rest = arg.substr(entry.name.size());
      if (rest.empty()) return {&entry, place};
      if (!entry.value.empty() && rest.front() == '=') {
        value = rest.substr(1);
        return {&entry, place};
      }
    }
  return {};
}

// What is wrong with `option` coming after the options `given`: a setting given again by
// another option, or an option with a value given twice. A flag may be repeated: it says the
// same again.
Problem repeated(const Found& option, std::vector<Found>& given) {
  const auto setting = [](const OptionEntry& e) { return e.setting.empty() ? e.name : e.setting; };
  const OptionEntry& entry = *option.entry;
  const auto first =
      std::find_if(given.begin(), given.end(), [&](const Found& f) { return setting(*f.entry) == setting(entry); });
  if (first == given.end()) {
    given.push_back(option);
    return std::nullopt;
  }
  const std::string name(entry.name), other(first->entry->name);
  if (first->entry == &entry) return entry.value.empty() ? std::nullopt : Problem("option " + name + " given twice");
  const bool inOrder = first->place < option.place;
  return "options " + (inOrder ? other : name) + " and " + (inOrder ? name : other) + " cannot be used together";
}

// What is wrong with the options `given` as a whole: one that does nothing without another.
Problem alone(const std::vector<Found>& given) {
  for (const Found& option : given) {
    const std::string_view other = option.entry->onlyWith;
    if (!other.empty() &&
        std::none_of(given.begin(), given.end(), [&](const Found& f) { return f.entry->name == other; }))
      return "option " + std::string(option.entry->name) + " does nothing without " + std::string(other);
  }
  return std::nullopt;
}

}  // namespace

std::vector<OptionEntry> optionTable() {
  std::vector<OptionEntry> table;
  for (const std::span<const OptionEntry> part : optionParts()) table.insert(table.end(), part.begin(), part.end());
  return table;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine result;
  const auto fail = [&](std::string message) {
    result.action = ParsedCommandLine::Action::Error;
    result.error = std::move(message);
    return result;
  };
  std::vector<Found> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string_view> value;
    const Found option = findOption(arg, value);
    const OptionEntry* entry = option.entry;
    if (!entry) {
      if (!arg.empty() && arg[0] == '-') return fail("unknown option " + quoted(arg, kEchoLimit));
      return fail("unexpected argument " + quoted(arg, kEchoLimit) + " (the opening takes none)");
    }
    if (entry->action != ParsedCommandLine::Action::Run) {
      result.action = entry->action;
      return result;
    }
    const std::string name(entry->name);
    // A value is the option's own after '=', else the next argument unless that is an option.
    if (!entry->value.empty() && !value) {
      if (i + 1 >= args.size() || args[i + 1].starts_with("--")) return fail("option " + name + " " + *needs(*entry));
      value = args[++i];
    }
    if (const Problem problem = entry->apply(*entry, value.value_or(""), result.options))
      return fail("option " + name + " " + *problem);
    if (const Problem problem = repeated(option, given)) return fail(*problem);
  }
  if (const Problem problem = alone(given)) return fail(*problem);
  return result;
}

namespace {

// The help's text of one option: "  --NAME VALUE" in 17 columns (two spaces after a longer
// one), then its lines, each indented as far.
constexpr std::size_t kHelpColumn = 17;

std::string optionHelp(const OptionEntry& entry) {
  std::string text = "  " + std::string(entry.name) + (entry.value.empty() ? "" : " " + std::string(entry.value));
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
  for (const std::span<const OptionEntry> part : optionParts())
    for (const OptionEntry& entry : part)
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
