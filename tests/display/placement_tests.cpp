// Fitting the screen into a window: the 4:3 picture's place, the default window size, a window
// asked larger than the desktop, whole factors, and the ways' names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/windowsize.h"
#include "display/scaler.h"
#include "scaler_printers.h"

TEST(Placement, ThePictureIsTheLargestCentred4By3Rectangle) {
  const struct {
    int w, h;
    pc::PictureRect expected;
  } cases[] = {
      {960, 720, {0, 0, 960, 720}},
      {1000, 600, {100, 0, 800, 600}},
      {800, 1000, {0, 200, 800, 600}},
      {1921, 1080, {240, 0, 1440, 1080}},
      {1, 1, {0, 0, 1, 1}},
      {0, 500, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::fitPicture(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(Placement, DefaultWindowIsTheLargest4By3WithinThreeQuartersOfTheDesktop) {
  const struct {
    int w, h;
    pc::WindowSize expected;
  } cases[] = {
      {1920, 1080, {1080, 810}}, {1920, 1050, {1048, 786}}, {2560, 1400, {1400, 1050}}, {3840, 2100, {2100, 1575}},
      {1280, 1024, {960, 720}},  {800, 600, {600, 450}},     {200, 100, {320, 240}},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::defaultWindowSize(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(Placement, AskedWindowLargerThanTheDesktopShrinksToFitKeepingItsShape) {
  const struct {
    pc::WindowSize asked;
    int w, h;
    pc::WindowSize expected;
  } cases[] = {
      {{1200, 900}, 800, 600, {800, 600}},                   // 4:3 onto 4:3
      {{1200, 900}, 1280, 1024, {1200, 900}},                // fits: as asked
      {{800, 600}, 800, 600, {800, 600}},                    // exactly the desktop
      {{2000, 500}, 800, 600, {800, 200}},                   // too wide only
      {{640, 1000}, 800, 600, {384, 600}},                   // too tall only
      {{1000, 700}, 999, 700, {999, 699}},                   // one pixel too wide: rounded down, inside
      {{3000, 100}, 800, 600, {800, pc::kMinWindowHeight}},  // never below the smallest window
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc::fitWindowSize(c.asked, c.w, c.h), c.expected)
        << c.asked.width << "x" << c.asked.height << " on " << c.w << "x" << c.h;
}

TEST(Placement, IntegerScalingUsesWholeFactorsSquareOrTheMonitorsShape) {
  const struct {
    int sourceW, sourceH, w, h;
    pc::PictureRect expected;
  } cases[] = {
      {320, 200, 960, 720, {0, 60, 960, 600}},        // square, 3 by 3
      {320, 200, 1600, 1200, {0, 0, 1600, 1200}},     // the monitor's shape, 5 by 6
      {320, 200, 1920, 1080, {160, 40, 1600, 1000}},  // 5 by 5: 5 by 6 does not fit
      {320, 200, 3840, 2160, {320, 80, 3200, 2000}},  // 10 by 10 is larger than 5 by 6
      {320, 200, 3200, 2400, {0, 0, 3200, 2400}},     // 10 by 12 as large as 10 by 10: shaped
      {720, 400, 960, 720, {120, 160, 720, 400}},     // text: 1 by 1
      {720, 400, 720, 400, {0, 0, 720, 400}},         // text in a window of its size: 1 by 1, filled
      {720, 400, 1920, 1080, {240, 140, 1440, 800}},  // text: 2 by 2
      {320, 200, 300, 200, {17, 0, 266, 200}},        // smaller than the screen: as nearest
  };
  for (const auto& c : cases)
    EXPECT_EQ(pc::placePicture(pc::Scaling::Integer, c.sourceW, c.sourceH, c.w, c.h), c.expected)
        << c.sourceW << "x" << c.sourceH << " in " << c.w << "x" << c.h;
  for (const pc::Scaling way : {pc::Scaling::Sharp, pc::Scaling::Nearest, pc::Scaling::Crt})
    EXPECT_EQ(pc::placePicture(way, 320, 200, 1000, 600), pc::fitPicture(1000, 600));
}

TEST(Placement, WaysHaveTheirNamesAndFollowOneAnother) {
  for (const pc::Scaling way : {pc::Scaling::Sharp, pc::Scaling::Nearest, pc::Scaling::Integer, pc::Scaling::Crt})
    EXPECT_EQ(pc::parseScaling(pc::scalingName(way)), way);
  EXPECT_EQ(pc::scalingName(pc::Scaling::Sharp), "sharp");
  EXPECT_EQ(pc::parseScaling("Sharp"), std::nullopt);
  EXPECT_EQ(pc::parseScaling(""), std::nullopt);
  EXPECT_EQ(pc::nextScaling(pc::Scaling::Sharp), pc::Scaling::Nearest);
  EXPECT_EQ(pc::nextScaling(pc::Scaling::Integer), pc::Scaling::Crt);
  EXPECT_EQ(pc::nextScaling(pc::Scaling::Crt), pc::Scaling::Sharp);
  EXPECT_EQ(pc::scalingName(pc::Scaling::Crt), "crt");
}
