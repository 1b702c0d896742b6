// The golden run: the whole opening on the shipped data, headless, against tests/golden/opening.txt.
//
// The file holds the number of retraces of each phase, a digest of every frame of each phase
// (chained), and the digests of a few chosen frames. Any change to what the opening shows, or
// when, changes one of them. After a change that is meant, regenerate the file and review its diff:
//
//     QUORVANE_UPDATE_GOLDEN=1 build/tests/quorvane_tests --gtest_filter='Golden.*'
//
// (or tests/golden/update_golden.sh). Without the variable the test only compares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "h/font.h"
#include "dos/datadir.h"
#include "support.h"

void pc_main();

using testing_support::freshMachine;
using testing_support::screenDigest;
using testing_support::UseDataDir;

namespace {

enum Phase { Banner, Crawl, Title, Fade, End, kPhases };
const char* const kPhaseNames[kPhases] = {"banner", "crawl", "title", "fade", "end"};

// Follows the opening through its phases: the banner until the switch to mode 13h, the crawl
// until its closing mode set, the title until the key wait, the closing fade until text mode.
class PhaseWatch : public pc::Observer {
 public:
  void retrace(const pc::Machine& m, bool) override {
    const std::uint64_t digest = screenDigest(m);
    ++retraces[phase];
    chained[phase] = (chained[phase] ^ digest) * 1099511628211ull;
    if (phase == Crawl) lastCrawlFrame = digest;
    if (phase == Title) {
      if (retraces[Title] == 64) frames["title-unrolled"] = digest;       // the unrolling's last frame
      if (retraces[Title] == 65) frames["title-whole-picture"] = digest;  // 157-175 and 255 black
      if (retraces[Title] == 128) frames["title-white-255"] = digest;     // colour 255 at its top
      frames["title-finished"] = digest;
    }
  }
  void modeSet(const pc::Machine&, std::uint8_t mode) override {
    ++modeSets;
    if (mode == pc::kModeGraphics && phase == Banner)
      phase = Crawl;
    else if (mode == pc::kModeGraphics && phase == Crawl)
      phase = Title;
    else if (mode == pc::kModeText && phase == Fade)
      phase = End;
  }
  void keyWait(const pc::Machine&, bool) override {
    if (phase == Title) phase = Fade;
  }

  Phase phase = Banner;
  unsigned modeSets = 0;
  std::uint64_t retraces[kPhases] = {};
  std::uint64_t chained[kPhases] = {1469598103934665603ull, 1469598103934665603ull, 1469598103934665603ull,
                                    1469598103934665603ull, 1469598103934665603ull};
  std::uint64_t lastCrawlFrame = 0;
  std::map<std::string, std::uint64_t> frames;
};

std::string hex(std::uint64_t v) {
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

// The lines the crawl feeds in, counted from the story file by its reading rules: a CR is
// dropped, a 1Ah byte ends the text, a line longer than 79 characters (its line feed included)
// comes in pieces of 79, and a last line without a line end is crawled too.
std::uint64_t crawledLines(const std::filesystem::path& story) {
  std::ifstream in(story, std::ios::binary);
  std::uint64_t pieces = 0, length = 0;
  char c;
  while (in.get(c) && c != '\x1a') {
    if (c == '\r') continue;
    ++length;
    if (c == '\n' || length == 79) {
      ++pieces;
      length = 0;
    }
  }
  return pieces + (length > 0 ? 1 : 0);
}

std::map<std::string, std::string> readGolden(const std::filesystem::path& file) {
  std::map<std::string, std::string> values;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, value;
    if (fields >> key >> value) values[key] = value;
  }
  return values;
}

}  // namespace

TEST(Golden, TheWholeOpeningOnTheShippedData) {
  pc::Machine& m = freshMachine();
  const std::filesystem::path data = QUORVANE_SOURCE_DATA_DIR;
  UseDataDir useData(data);
  auto watch = std::make_shared<PhaseWatch>();
  m.addObserver(watch);
  pc_main();
  m.shutdown();

  // What the opening's structure fixes, whatever the data.
  ASSERT_EQ(watch->phase, End) << "the run did not reach its last mode set";
  EXPECT_EQ(watch->modeSets, 4u);
  EXPECT_EQ(watch->retraces[Banner], 64u);
  const std::uint64_t lines = crawledLines(data / "misc" / "stryline");
  EXPECT_GT(lines, 0u);
  EXPECT_GT(getfontysize(), 0u);  // the shipped font loads; it stays loaded after the run
  EXPECT_EQ(watch->retraces[Crawl], 6u * getfontysize() * lines);
  EXPECT_EQ(watch->retraces[Title], 64u + 64u + 64u);
  EXPECT_EQ(watch->retraces[Fade], 64u);
  EXPECT_EQ(watch->retraces[End], 0u);

  // What this data shows, frame by frame.
  std::map<std::string, std::string> actual;
  for (int p = Banner; p < End; ++p) {
    actual[std::string(kPhaseNames[p]) + ".retraces"] = std::to_string(watch->retraces[p]);
    actual[std::string(kPhaseNames[p]) + ".frames"] = hex(watch->chained[p]);
  }
  actual["frame.crawl-last"] = hex(watch->lastCrawlFrame);
  for (const auto& [name, digest] : watch->frames) actual["frame." + name] = hex(digest);

  const std::filesystem::path golden = QUORVANE_GOLDEN_DIR "/opening.txt";
  if (const char* update = std::getenv("QUORVANE_UPDATE_GOLDEN"); update && *update && std::string(update) != "0") {
    std::ofstream out(golden);
    out << "# The golden run of the opening on the shipped data (tests/golden/golden_tests.cpp).\n"
           "# Regenerate after a meant change: QUORVANE_UPDATE_GOLDEN=1 build/tests/quorvane_tests "
           "--gtest_filter='Golden.*'\n"
           "# <phase>.retraces: retraces waited for; <phase>.frames: digest of all its frames;\n"
           "# frame.<name>: digest of one frame (mode, frame or text memory, DAC).\n";
    for (const auto& [key, value] : actual) out << key << " " << value << "\n";
    ASSERT_TRUE(out.good()) << "cannot write " << golden;
    std::cout << "[ golden ] wrote " << golden << "\n";
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden))
      << golden << " is missing; make it with QUORVANE_UPDATE_GOLDEN=1 (see tests/golden/golden_tests.cpp)";
  const auto expected = readGolden(golden);
  for (const auto& [key, value] : actual) {
    const auto it = expected.find(key);
    if (it == expected.end()) {
      ADD_FAILURE() << key << " is not in " << golden;
    } else {
      EXPECT_EQ(value, it->second) << key << " differs from " << golden;
    }
  }
  for (const auto& [key, value] : expected)
    EXPECT_TRUE(actual.count(key)) << key << " is in " << golden << " but the run has no such value";
}
