// Where the game finds a data file by its DOS name (dos/datadir.h), and why it cannot open it
// when it cannot: the findings that say so, and what the game does then.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/release.h"
#include "tools/check/check.h"

namespace checktool {

inline void closeFile(std::FILE* f) { std::fclose(f); }
using File = std::unique_ptr<std::FILE, pc::Release<closeFile>>;

// Where a data file is, or would be, and why the game cannot open it.
struct Located {
  std::string shown;                          // its path as the user knows it
  std::optional<std::filesystem::path> path;  // the entry the game takes (not resolved)
  std::vector<Finding> findings;              // names that differ only in case
  std::string missingPart;                    // the component no entry matches
  std::string unreadableFolder;               // the folder that may not be read, when that is why
};
Located locate(const std::filesystem::path& root, const std::filesystem::path& shownRoot, std::string_view dosName);

// Opens a data file as the game does; on failure adds a finding of `severity` that says why,
// and then `consequence`: what the game does.
File openData(const std::filesystem::path& root, const Located& located, const char* dosName, const char* mode,
              Severity severity, const std::string& consequence, std::vector<Finding>& out);

}  // namespace checktool
