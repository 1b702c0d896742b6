// quorvane-check: whether a data folder's font, story and title picture will play as they are
// meant to, reading them as the game does (tools/check/gameread.h), and what the game makes of
// them where they will not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/check/gameread.h"

namespace checktool {

enum class Severity {
  note,     // what the files hold and how the opening will use it
  warning,  // the opening plays, but not as the files mean it to
  error,    // the run stops
};

// One finding: where (a file, with a line, or nothing) and what, in one line.
struct Finding {
  Severity severity = Severity::note;
  std::string where;
  std::string message;
  std::size_t times = 1;  // how many it stands for: N for "and N more like it"
};

// Whether any finding is a warning or an error.
bool hasProblems(const std::vector<Finding>& findings);
// The problems a finding stands for (its `times`, 0 for a note), and those of a report: what
// its last line counts.
std::size_t problemCount(const Finding& finding);
std::size_t problemCount(const std::vector<Finding>& findings);

// The line that reports `finding`: "WHERE: warning: MESSAGE".
std::string format(const Finding& finding);

// Checks the data directory `root`. Files are named in the findings as `shownRoot` / their
// path (or their path alone when `shownRoot` is empty).
std::vector<Finding> checkDataDir(const std::filesystem::path& root, const std::filesystem::path& shownRoot);

// What the title screen will make of a picture's colours (pixels in palette indices, the
// palette of 8-bit values): pixels in entries 157-175, which it holds black and raises last,
// and in entry 255, which it shows black and raises to white. The findings have no `where`.
// Used by quorvane-pcx as well.
std::vector<Finding> titleColourFindings(std::span<const std::uint8_t> pixels, const std::array<Rgb, 256>& palette);
// Its two parts: the pixels in 157-175, and those in 255 (a warning when entry 255 is neither
// black nor white in the file, as it will not show in its colour).
std::optional<Finding> heldColourFinding(std::span<const std::uint8_t> pixels);
std::optional<Finding> whiteColourFinding(std::span<const std::uint8_t> pixels, const std::array<Rgb, 256>& palette);

}  // namespace checktool
