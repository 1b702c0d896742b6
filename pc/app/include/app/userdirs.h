// The desktop's folders for a user's files, as the XDG base directory and user directory
// conventions place them, and names for files made at a moment (screenshots).
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// What the folders are looked up from: the variables HOME, XDG_CONFIG_HOME and
// XDG_PICTURES_DIR (empty when unset).
struct UserEnvironment {
  std::string home, configHome, picturesDir;
  // This process's environment.
  static UserEnvironment current();
};

// Reads the small text file `file` into `bytes` (empty for a missing file); returns why not when
// it is not a regular file, is larger than `limit` bytes, or cannot be read. The open does not
// block, so a FIFO in the file's place cannot hang the caller, and no more than `limit` + 1 bytes
// are ever read (a link to /dev/zero, a file still growing).
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t limit, std::string& bytes);

// The folder for a user's settings: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config; empty when HOME is not an absolute path either.
std::filesystem::path configHome(const UserEnvironment& env);

// The folder for pictures, as `xdg-user-dir PICTURES` gives it: the XDG_PICTURES_DIR line of
// user-dirs.dirs in configHome() ("$HOME/..." or an absolute path), else the variable
// XDG_PICTURES_DIR, else $HOME. Empty when none of these is an absolute path. A user-dirs.dirs
// that readSmallFile() refuses (over kMaxUserDirsBytes, say) is passed over. Empty and "."
// parts of the path are dropped; ".." is left for the file system to resolve, as the desktop's
// tools do (so "$HOME/.." with HOME a symbolic link is the parent of the link's target).
inline constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;
std::filesystem::path picturesDir(const UserEnvironment& env);

// The folder that screenshots go to: `folder` in picturesDir(), created when missing. When it
// cannot be made (no home, a read-only disk, a file in its place) the current directory, and
// `why` says what went wrong.
std::filesystem::path screenshotDir(const UserEnvironment& env, std::string_view folder, std::string& why);

// The n-th name (n from 1) for a screenshot in `dir` taken at the local time `when`:
// "PREFIX-YYYY-MM-DD-HH-MM-SS[-TAG].png" first, then "...-2.png", "...-3.png", ... for when the
// earlier ones are taken (the screenshot takes the first free one with an exclusive create).
std::filesystem::path datedName(const std::filesystem::path& dir, std::string_view prefix, const std::tm& when,
                                std::string_view tag, int n);

}  // namespace pc
