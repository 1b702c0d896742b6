// The shipped story and the intro as the program plays it: its story fits the screen, its crawl
// takes six frames a pixel row, and a missing story ends the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SOURCE/banner.h"
#include "dos/dos.h"
#include "h/font.h"
#include "support.h"

void pc_main();

using testing_support::freshMachine;
using testing_support::runProgram;
using testing_support::TempDir;
using testing_support::UseDataDir;

TEST(Intro, OurStoryEveryLineFitsTheScreenInOurFont) {
  UseDataDir use(QUORVANE_SOURCE_DATA_DIR);
  ASSERT_EQ(loadfont("FONTS\\basic9.fnt"), 0);
  std::FILE* story = dosfopen("misc\\stryline", "rt");
  ASSERT_NE(story, nullptr);
  char line[80];
  int lines = 0, blank = 0;
  while (std::fgets(line, sizeof line, story) != nullptr) {
    ++lines;
    const std::string text = line;
    EXPECT_EQ(text.back(), '\n') << "line " << lines << " is longer than 79 characters";
    if (text == "\n") ++blank;
    unsigned width = 0;
    for (const unsigned char c : text) width += FONTDATA[c].xsize;
    EXPECT_LE(width, 320u) << "line " << lines << ": " << text;
  }
  EXPECT_FALSE(std::ferror(story));
  std::fclose(story);
  deinitfont();
  EXPECT_GE(lines, 20);
  EXPECT_LE(lines, 30);
  EXPECT_GT(blank, 0);  // paragraphs
}

TEST(Intro, ProgramTheCrawlTakesSixFramesAPixelRowOfEveryStoryLine) {
  UseDataDir use(QUORVANE_SOURCE_DATA_DIR);
  int storyLines = 0;
  std::FILE* story = dosfopen("misc\\stryline", "rt");
  ASSERT_NE(story, nullptr);
  char line[80];
  while (std::fgets(line, sizeof line, story) != nullptr) ++storyLines;
  std::fclose(story);
  freshMachine();
  struct Between : pc::Observer {
    void retrace(const pc::Machine&, bool) override { ++retraces; }
    void modeSet(const pc::Machine&, std::uint8_t mode) override {
      if (mode == 0x13) at.push_back(retraces);
    }
    unsigned retraces = 0;
    std::vector<unsigned> at;
  };
  auto between = std::make_shared<Between>();
  pc::Machine::get().addObserver(between);
  pc_main();
  deinitfont();
  ASSERT_GE(between->at.size(), 2u);
  EXPECT_EQ(between->at[0], 64u);  // the banner's fade
  EXPECT_EQ(between->at[1] - between->at[0], static_cast<unsigned>(storyLines) * 9 * 6);
}

TEST(Intro, ProgramAMissingStoryIsFatal) {
  const std::string message = "dointro() : Error opening misc\\stryline\n";
  const std::string banner = BANNER;
  TempDir empty;
  auto run = runProgram({"--headless", "--data", empty.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner + message);
  // Standard error names the data folder read, and why that one.
  EXPECT_EQ(run.err, "quorvane: the data folder read was " + empty.path().string() + " (named by --data)\n");

  // A current directory with a data file of its own is the data directory, story or not.
  TempDir cwd;
  cwd.write("Fonts/BASIC9.FNT", "");
  run = runProgram({"--headless"}, cwd.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, banner + message);
  EXPECT_EQ(run.err, "quorvane: the data folder read was " + cwd.path().string() +
                         " (the current directory, which holds data files)\n");
}
