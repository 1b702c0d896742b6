// The checks of the three data files, each a list of rules (fontcheck.cpp, storycheck.cpp,
// titlecheck.cpp); checkDataDir (check.cpp) runs them in the game's order.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/check/check.h"

namespace checktool {

// The font; `font` is left as the game loads it, for the story's checks.
std::vector<Finding> checkFont(const std::filesystem::path& root, const std::filesystem::path& shownRoot,
                               GameFont& font);
// The story, crawled in `font`.
std::vector<Finding> checkStory(const std::filesystem::path& root, const std::filesystem::path& shownRoot,
                                const GameFont& font);
std::vector<Finding> checkTitle(const std::filesystem::path& root, const std::filesystem::path& shownRoot);

}  // namespace checktool
