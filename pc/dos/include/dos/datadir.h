// Where the program's data files live, and how a DOS file name is found there.
//
// The program names its files as it did on DOS, relative to the current directory and with
// backslashes ("DIR\\NAME.EXT"). The machine reads
// them from one data directory, chosen for the whole run before the program starts (never file
// by file). dosfopen (dos/dos.h) finds each name there with findDosFile.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace pc {

// The data directory of the run: the one set last, or the current directory.
const std::filesystem::path& dataDir();

// Makes `dir` (made absolute) the data directory. Throws Error saying why, and changes
// nothing, when `dir` is not an existing directory.
void setDataDir(const std::filesystem::path& dir);

// Where a program's data may be: the program says (its start-up passes this in).
struct DataLocations {
  std::vector<std::string> files;   // its data files, by their DOS names
  std::filesystem::path installed;  // the installed copy, relative to the executable's folder
  std::filesystem::path source;     // the source tree's copy, for a build that is not installed
};

// The data directory of a run without --data, in this order:
//   1. `cwd`, when it holds one of `where.files` at its DOS name (findDosFile: a regular file,
//      names matched without regard to case); a folder of a data folder's name alone (a home
//      folder's Graphics, say) does not count;
//   2. the installed copy, `where.installed` from the folder of the executable `exe`, when it
//      is a directory (after `cmake --install`);
//   3. `where.source` (a build run where it was built), when it is a directory;
//   4. `cwd`.
// `why`, when given, is told which of the four it is.
enum class DataFound { CurrentDirectoryHoldsData, Installed, SourceTree, CurrentDirectory };
std::filesystem::path defaultDataDir(const DataLocations& where, const std::filesystem::path& cwd,
                                     const std::filesystem::path& exe, DataFound* why = nullptr);

// The regular file that the DOS name `name` stands for under `root`, or nullopt (with errno
// set) when there is none. Names are relative: components are separated by backslashes (or
// slashes, which DOS accepts too); each is matched exactly when such an entry exists, else
// without regard to ASCII case (the first match in name order). Refused: an empty name, an
// absolute name, a drive letter or any other colon, an empty component, a ".." component, and
// anything that leads outside `root` (through a symbolic link, say). Symbolic links inside
// `root` are followed; a loop, a directory or any other non-regular file is refused.
std::optional<std::filesystem::path> findDosFile(const std::filesystem::path& root, std::string_view name);

// The entry of the folder `dir` that one component of a DOS name stands for, as findDosFile
// takes it: the exact name when such an entry exists, else the first in name order that
// matches without regard to ASCII case; nullopt when none does. Not resolved or checked.
std::optional<std::filesystem::path> findDosEntry(const std::filesystem::path& dir, const std::string& component);
// Whether two names are the same without regard to ASCII case, as DOS names match.
bool sameDosName(std::string_view a, std::string_view b);

// Whether the program's dosfopen has failed to open a file during this process.
bool dataFileMissed();

// Hears each piece of text that a text stream hands its reader: one line, its line feed
// included (the last may have none; a line longer than the C library's buffer comes in pieces).
using TextReadSink = void (*)(std::string_view text);

// dosfopen (pc/dos.h) of the DOS name `name` under `root` rather than the data directory. A
// text stream hands its reader one line at a time and, with `told`, tells it each.
std::FILE* openDosFile(const std::filesystem::path& root, const char* name, const char* mode,
                       TextReadSink told = nullptr);

}  // namespace pc
