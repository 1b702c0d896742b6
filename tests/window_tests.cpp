// Choosing the backend: the window by default, the headless machine on request, and a clear
// error where there is no display.
#ifdef QUORVANE_WINDOW
#include <gtest/gtest.h>

#include "SOURCE/banner.h"
#include "support.h"

namespace {
// The program with no display and no video driver chosen.
testing_support::ProgramRun runWithoutDisplay(std::vector<std::string> args) {
  std::vector<std::string> command = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                      "SDL_VIDEODRIVER", QUORVANE_EXE};
  command.insert(command.end(), args.begin(), args.end());
  return testing_support::runExecutable("/usr/bin/env", command);
}
}  // namespace

TEST(WindowBackend, WithoutADisplayTheProgramSaysSoAndPointsToHeadless) {
  const auto run = runWithoutDisplay({});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");  // the program never started
  EXPECT_EQ(run.err.rfind("quorvane: cannot open a window", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  const auto headless = runWithoutDisplay({"--headless"});
  EXPECT_EQ(headless.status, 0) << headless.err;
  EXPECT_EQ(headless.out.rfind(BANNER, 0), 0u);
}
#endif
