// The emulated PC's own command line. The program it runs reads none; these options choose how
// the machine runs it.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "app/windowsettings.h"
#include "error/error.h"
#include "error/quote.h"

namespace pc {

struct Options {
  // --backend NAME (--headless is --backend headless): the one backend to run; empty for the
  // build's automatic ones, or the environment's choice (NAME_BACKEND, app/run.h).
  std::string backend;
  std::optional<std::filesystem::path> dataDir;  // --data DIR
  // The recorders' options (app/recording.h), as "--gif" to its FILE.
  std::map<std::string, std::filesystem::path> recordings;
  std::array<int, 2> videoSize{640, 480};  // --video-size WxH
  std::optional<std::string> fromScene;    // --from SCENE, a name of Program::scenes
  // The window's: --fullscreen, --window WxH or --scale N, --scaling WAY. They win over the
  // settings file (app/settings.h) on a desktop; a run without a window says they do nothing.
  Settings window;
};

struct ParsedCommandLine {
  enum class Action { Run, Help, Version, Error } action = Action::Run;
  Options options;
  std::string error;  // for Action::Error: what was wrong, one line
};

// One option of the command line, as the parser and the help know it: constant data.
struct OptionEntry {
  std::string_view name{};   // "--window"
  std::string_view value{};  // the value's name in the help ("WxH"); empty for an option without one
  std::string_view what{};   // what the value is, for "option --window needs WHAT" when it is missing
  // The help's text, its lines without their indent. {BACKENDS}, {AUTOMATIC}, {BACKEND_VARIABLE},
  // {DATA_FILES} and {SCENES} stand for the build's backends, the automatic ones, the
  // environment's variable for one, the program's data files and its scenes.
  std::string_view help{};
  // The values it takes when they are a few names; none when they are not.
  std::vector<std::string> (*choices)() = nullptr;
  // The setting it gives; two options of one setting cannot be used together. Empty: its own.
  std::string_view setting{};
  // The option without which it does nothing: given without it, it is refused ("--video" for
  // --video-size).
  std::string_view onlyWith{};
  // --help and --version: what the command line asks for instead of a run.
  ParsedCommandLine::Action action = ParsedCommandLine::Action::Run;
  // Shown in the help only by a program with scenes to start at (--from).
  bool needsScenes = false;
  // Sets what the option says in `options`; returns what is wrong with the value, to follow
  // "option NAME ". None for an action.
  std::optional<std::string> (*apply)(const OptionEntry& self, std::string_view value, Options& options) = nullptr;
};

// The command line's options, the recorders' among them, in the help's order.
std::vector<OptionEntry> optionTable();

// The options only a desktop has (desktopoptions.cpp; a web page's build has none,
// nodesktopoptions.cpp): the recorders', --video-size after --video, and the window's.
std::span<const OptionEntry> recorderOptions();
std::span<const OptionEntry> windowOptions();

// The most of a value from the command line that a message repeats (error/quoted.h's limit).
inline constexpr std::size_t kEchoLimit = 60;

// A video's sides: even (yuv420p halves both for its colour), from 16 to 4096.
inline constexpr int kMinVideoSide = 16;
inline constexpr int kMaxVideoSide = 4096;
std::optional<std::array<int, 2>> parseVideoSize(std::string_view text);

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);
std::string helpText(const Program& program);
std::string versionText(const Program& program);

// The entry that plays the run: the program's, or that of the scene --from names. Throws Error,
// the line to give, for a name that is not one of the program's scenes.
Entry runEntry(const Program& program, const Options& options);

}  // namespace pc
