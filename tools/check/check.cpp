/*
 * Runs the font, story and title checks over one data directory and joins their findings into a
 * single report, with the helpers that count the report's problems and word its lines.
 */
#include "tools/check/check.h"

#include <algorithm>

#include "tools/check/rules.h"

namespace fs = std::filesystem;

namespace checktool {

bool hasProblems(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.severity != Severity::note; });
}

std::size_t problemCount(const Finding& finding) { return finding.severity == Severity::note ? 0 : finding.times; }

std::size_t problemCount(const std::vector<Finding>& findings) {
  std::size_t problems = 0;
  for (const Finding& f : findings) problems += problemCount(f);
  return problems;
}

std::string format(const Finding& finding) {
  const char* word = finding.severity == Severity::error     ? "error"
                     : finding.severity == Severity::warning ? "warning"
                                                             : "note";
  return (finding.where.empty() ? std::string() : finding.where + ": ") + word + ": " + finding.message;
}

std::vector<Finding> checkDataDir(const fs::path& root, const fs::path& shownRoot) {
  std::vector<Finding> out;
  GameFont font;
  // The order matters: checkFont fills `font`, which is then handed to checkStory, and a braced
  // list is evaluated from left to right. The findings keep that order too: font, story, title.
  for (auto part : {checkFont(root, shownRoot, font), checkStory(root, shownRoot, font), checkTitle(root, shownRoot)})
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace checktool
