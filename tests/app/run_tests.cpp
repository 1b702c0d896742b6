// The whole run: in this process on the headless machine, and as the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "SOURCE/banner.h"
#include "SOURCE/scenes.h"
#include "h/video.h"
#include "app/options.h"
#include "frames/frames.h"
#include "support.h"

void pc_main();

using testing_support::freshMachine;
using testing_support::runProgram;
using testing_support::TempDir;

TEST(Run, SequenceBannerFadeGraphicsKeyFadeText) {
  pc::Machine& m = freshMachine();
  std::vector<std::uint8_t> modes;
  std::uint64_t keyReadsAtRetrace = 0;
  testing_support::onRetrace([&](const pc::Machine& mm) {
    modes.push_back(mm.mode());
    keyReadsAtRetrace = std::max(keyReadsAtRetrace, mm.counters().keyReads);
  });
  pc_main();
  EXPECT_EQ(m.mode(), 0x03);
  EXPECT_EQ(m.counters().keyReads, 1u);
  // The banner fades in text mode, then the title fades in graphics mode.
  ASSERT_GE(modes.size(), 128u);
  EXPECT_TRUE(std::all_of(modes.begin(), modes.begin() + 64, [](auto v) { return v == 0x03; }));
  EXPECT_TRUE(std::all_of(modes.end() - 64, modes.end(), [](auto v) { return v == 0x13; }));
  EXPECT_EQ(m.text().character(0, 0), ' ');  // the last mode set cleared the banner
}

TEST(Run, SequenceTheBannerIsBlackWhenTheFirstFadeEnds) {
  freshMachine();
  bool checked = false;
  testing_support::onRetrace([&](const pc::Machine& mm) {
    if (mm.counters().retraces == 1) {
      EXPECT_EQ(mm.text().character(0, 0), 'Q');
      EXPECT_EQ(mm.text().character(9, 0), ' ');
      EXPECT_EQ(mm.text().character(10, 0), '-');
      EXPECT_EQ(mm.dac().entries()[7], (pc::Rgb6{42, 42, 42}));
    }
    if (mm.counters().retraces == 64) {  // the fade's 63 steps have brought every 6-bit value to 0
      for (int i = 0; i < 64; ++i) EXPECT_EQ(mm.dac().entries()[i], (pc::Rgb6{0, 0, 0}));
      checked = true;
    }
  });
  pc_main();
  EXPECT_TRUE(checked);
}

TEST(Run, SequenceTheHeadlessClockGivesTheSameFramesEveryRun) {
  std::vector<std::uint64_t> first, second;
  for (auto* digests : {&first, &second}) {
    freshMachine();
    testing_support::onRetrace(
        [digests](const pc::Machine& mm) { digests->push_back(testing_support::screenDigest(mm)); });
    pc_main();
  }
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

TEST(Run, ProgramHeadlessRunPrintsTheBannerAndExitsZero) {
  const auto run = runProgram({"--headless"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, BANNER);
  EXPECT_EQ(run.err, "");
}

TEST(Run, ProgramCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outStarts, errStarts;
  } cases[] = {
      {{"--help"}, 0, "Usage: quorvane", ""},
      {{"--version"}, 0, "quorvane ", ""},
      {{"--bogus"}, 2, "", "quorvane: unknown option '--bogus'"},
      {{"stray"}, 2, "", "quorvane: unexpected argument 'stray'"},
      {{"--headless", "--data"}, 2, "", "quorvane: option --data needs a folder"},
      // An empty value names no file: it is refused, whichever way it is given.
      {{"--headless", "--data="}, 2, "", "quorvane: option --data needs a folder"},
      {{"--headless", "--gif", ""}, 2, "", "quorvane: option --gif needs a file"},
      {{"--headless", "--frames="}, 2, "", "quorvane: option --frames needs a folder"},
      {{"--headless", "--from", "banner"}, 2, "", "quorvane: option --from needs crawl or title, not 'banner'\n"},
      {{"--headless", "--from"}, 2, "", "quorvane: option --from needs a scene's name"},
  };
  for (const auto& c : cases) {
    const auto run = runProgram(c.args);
    const std::string args = testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << args;
    EXPECT_EQ(run.out.substr(0, c.outStarts.size()), c.outStarts) << args;
    EXPECT_EQ(run.err.substr(0, c.errStarts.size()), c.errStarts) << args;
  }
}

// The backend by name, from the command line or the environment (the command line wins); a name
// the build does not know is refused in one line that lists the backends it has. No display, so
// that nothing but the named backend could play.
TEST(Run, ProgramTheBackendIsChosenByName) {
  struct Case {
    std::string environment;  // QUORVANE_BACKEND's value, "-" for none
    std::vector<std::string> args;
    int status;
    std::string errStarts;
  } cases[] = {
      {"-", {"--backend", "headless"}, 0, ""},
      {"-", {"--backend=headless"}, 0, ""},
      {"headless", {}, 0, ""},
      {"nosuch", {"--headless"}, 0, ""},
      {"nosuch", {"--backend", "headless"}, 0, ""},
      {"-", {"--backend", "nosuch"}, 2, "quorvane: unknown backend 'nosuch'; this build's backends: "},
      {"nosuch", {}, 2, "quorvane: unknown backend 'nosuch'; this build's backends: "},
      {"-", {"--backend", "Headless"}, 2, "quorvane: unknown backend 'Headless'"},
      {"-", {"--backend"}, 2, "quorvane: option --backend needs a backend's name"},
      {"-", {"--backend="}, 2, "quorvane: option --backend needs a backend's name"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> command = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QUORVANE_BACKEND"};
    if (c.environment != "-") command.push_back("QUORVANE_BACKEND=" + c.environment);
    command.push_back(QUORVANE_EXE);
    command.insert(command.end(), c.args.begin(), c.args.end());
    const auto run = testing_support::runExecutable("/usr/bin/env", command);
    const std::string what = c.environment + " " + testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << what << run.err;
    EXPECT_EQ(run.out, c.status == 0 ? BANNER : "") << what;
    EXPECT_EQ(run.err.substr(0, c.errStarts.size()), c.errStarts) << what << run.err;
    if (c.errStarts.find("unknown backend") != std::string::npos) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << run.err;
      EXPECT_NE(run.err.find("headless", run.err.find("backends: ")), std::string::npos) << what << run.err;
    }
  }
}

// A run from a scene shows exactly the frames of a whole run from that scene on: the last frames
// of the whole run, and all of them from the scene's first. Before the crawl come the banner's
// 64 frames of fading; the crawl of the shipped story is 27 lines of 9 rows, 6 frames a row.
TEST(Run, ScenesARunFromASceneShowsTheFramesOfAWholeRunFromThere) {
  const auto framesOf = [](void (*entry)()) {
    freshMachine();
    std::vector<std::uint64_t> digests;
    testing_support::onRetrace(
        [&digests](const pc::Machine& mm) { digests.push_back(testing_support::screenDigest(mm)); });
    entry();
    return digests;
  };
  const std::vector<std::uint64_t> whole = framesOf(pc_main), crawl = framesOf(fromcrawl), title = framesOf(fromtitle);
  ASSERT_EQ(whole.size() - crawl.size(), 64u);
  ASSERT_EQ(crawl.size() - title.size(), 27u * 9 * 6);
  for (const auto* from : {&crawl, &title}) {
    SCOPED_TRACE(from == &crawl ? "crawl" : "title");
    EXPECT_TRUE(std::equal(from->begin(), from->end(), whole.end() - static_cast<std::ptrdiff_t>(from->size())));
  }
}

// The same as the program runs it: --from's frames are byte for byte the whole run's last ones.
TEST(Run, ProgramFromASceneRecordsTheWholeRunsFramesFromThere) {
  TempDir dir;
  const auto bytes = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto count = [](const std::filesystem::path& d) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(d), {}));
  };
  ASSERT_EQ(runProgram({"--headless", "--frames", (dir.path() / "whole").string()}).status, 0);
  const std::size_t wholeFrames = count(dir.path() / "whole");
  for (const std::string scene : {"crawl", "title"}) {
    SCOPED_TRACE(scene);
    const auto frames = dir.path() / scene;
    const auto run = runProgram({"--headless", "--from", scene, "--frames", frames.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");  // the banner is not this scene's
    const std::size_t n = count(frames);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, wholeFrames);
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(bytes(frames / pc::FrameRecorder::frameName(i)),
                bytes(dir.path() / "whole" / pc::FrameRecorder::frameName(wholeFrames - n + i)))
          << "frame " << i;
  }
}
