// The player's settings of the window, kept between runs in a file of `name = value` lines.
//
// The file is $XDG_CONFIG_HOME/NAME/NAME.conf (~/.config/NAME/NAME.conf, NAME the program's name) and
// uses the names of the command-line options, which win over it:
//   fullscreen = yes        # or no
//   window = 960x720        # the window's size; or
//   scale = 3               # 320x240 times 3
//   scaling = sharp         # or nearest, integer, crt
// Blank lines and lines starting with '#' are comments. A line that cannot be understood is
// reported and passed over, and kept as it is when the file is written again. The values
// themselves, which the command line gives too, are app/windowsettings.h's. Only a desktop has
// the file: a web page's build has neither it nor the user's folders (app/userdirs.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/userdirs.h"
#include "app/windowsettings.h"
#include "backends/setup.h"
#include "error/error.h"

namespace pc {

// Where this user's settings of `program` live: configHome()/program/program.conf (empty when
// there is no home folder).
std::filesystem::path settingsPath(const UserEnvironment& env, std::string_view program);

struct SettingsFile {
  Settings settings;
  std::vector<std::string> warnings;  // one line each: "FILE:LINE: what is wrong"
};

// The settings in `file`; a missing file holds none. A file that cannot be read, is not a
// regular file or is larger than kMaxSettingsBytes gives a warning and no settings.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;
SettingsFile readSettings(const std::filesystem::path& file);

// Writes the settings `changes` has into `file` (made, with its folder, when missing): each
// replaces the line of its name, the first one when there are several (later ones are dropped);
// a window size replaces both window and scale, and is written as the nearest size the reader
// takes. Every other line stays as it was. The read, edit and write are done holding an
// exclusive flock() on "FILE.lock" beside the file (waiting for another run's up to 2 s), so that
// runs writing at once each edit what the other left. The file is replaced at once through
// outfile::Output (a symbolic link is followed; an existing file keeps its permissions). Throws
// Error saying why not, on failure, and leaves the file as it was.
void writeSettings(const std::filesystem::path& file, const Settings& changes);

// What the player changed in the window, `now` against `asked` (the window the run opened),
// written into `file` with writeSettings: fullscreen and the scaling where they differ from what
// was asked, the size wherever the backend gives one (only after the player resized it). A window
// left as it opened writes nothing, and an empty `file` (no home folder) is never written.
// Throws Error saying why not, on failure.
void rememberWindow(const std::filesystem::path& file, const WindowChoice& asked, const WindowChoice& now);

}  // namespace pc
