// Where the program's data files live, and how a DOS file name is found there.
//
// The program names its files as it did on DOS, relative to the current directory and with
// backslashes: "FONTS\\basic9.fnt", "misc\\stryline", "graphics\\title.pcx". The machine reads
// them from one data directory, chosen for the whole run before the program starts (never file
// by file). dosfopen (pc/dos.h) finds each name there with findDosFile.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The data directory of the run. When none has been set, the first call settles on
// defaultDataDir().
const std::filesystem::path& dataDir();

// Makes `dir` (made absolute) the data directory. Returns an error message, and changes
// nothing, when `dir` is not an existing directory.
std::optional<std::string> setDataDir(const std::filesystem::path& dir);

// The data directory of a run without --data, in this order:
//   1. `cwd`, when it holds one of the data files at its DOS name (findDosFile: a regular file,
//      names matched without regard to case); a folder of that name alone does not count;
//   2. the installed copy, ../share/quorvane from the folder of the executable `exe`, when it
//      is a directory (after `cmake --install`);
//   3. the source tree's data/ (a build run where it was built), when it is a directory;
//   4. `cwd`.
std::filesystem::path defaultDataDir(const std::filesystem::path& cwd,
                                     const std::filesystem::path& exe);
// The same for this process: its current directory and /proc/self/exe.
std::filesystem::path defaultDataDir();

// The regular file that the DOS name `name` stands for under `root`, or nullopt (with errno
// set) when there is none. Names are relative: components are separated by backslashes (or
// slashes, which DOS accepts too); each is matched exactly when such an entry exists, else
// without regard to ASCII case (the first match in name order). Refused: an empty name, an
// absolute name, a drive letter or any other colon, an empty component, a ".." component, and
// anything that leads outside `root` (through a symbolic link, say). Symbolic links inside
// `root` are followed; a loop, a directory or any other non-regular file is refused.
std::optional<std::filesystem::path> findDosFile(const std::filesystem::path& root,
                                                 std::string_view name);

}  // namespace pc
