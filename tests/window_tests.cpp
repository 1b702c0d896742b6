// Choosing the backend: the window by default, the headless machine on request, and a clear
// error where there is no display. The window's input on SDL's dummy video driver: what a click
// and a game controller's button do.
#ifdef QUORVANE_WINDOW
#include <SDL.h>
#include <gtest/gtest.h>

#include "SOURCE/banner.h"
#include "hardware/machine.h"
#include "support.h"
#include "window/window.h"

namespace {
// The program with no display and no video driver chosen.
testing_support::ProgramRun runWithoutDisplay(std::vector<std::string> args) {
  std::vector<std::string> command = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", QUORVANE_EXE};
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

  // Named, it says the same: why it did not start, and what else there is.
  const auto named = runWithoutDisplay({"--backend", "window"});
  EXPECT_EQ(named.status, 2);
  EXPECT_EQ(named.err, run.err);

  const auto headless = runWithoutDisplay({"--headless"});
  EXPECT_EQ(headless.status, 0) << headless.err;
  EXPECT_EQ(headless.out.rfind(BANNER, 0), 0u);
}

TEST(WindowBackend, ADisplayThatCannotBeReachedIsNamed) {
  // Sockets in a folder of the test's own: no server can be there.
  const testing_support::TempDir dir;
  const std::string x = (dir.path() / "x").string() + ":0", wayland = (dir.path() / "wayland").string();
  const struct {
    std::vector<std::string> variables;
    std::string said;
  } cases[] = {
      {{"DISPLAY=" + x}, "cannot reach the X display " + x + " ("},
      {{"DISPLAY=" + x, "WAYLAND_DISPLAY=" + wayland},
       "cannot reach the Wayland display " + wayland + " or the X display " + x + " ("},
  };
  for (const auto& c : cases) {
    std::vector<std::string> command = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    command.insert(command.end(), c.variables.begin(), c.variables.end());
    command.push_back(QUORVANE_EXE);
    const auto run = testing_support::runExecutable("/usr/bin/env", command);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("quorvane: cannot open a window: " + c.said, 0), 0u) << run.err;
  }
}

namespace {

constexpr std::uint16_t kSpace = 0x3920;

// The key the program reads next, after `machine`'s buffer has been given a space: the space
// itself when nothing came before it.
int nextKeyBeforeASpace(pc::Machine& machine) {
  machine.pressKey(kSpace);
  return machine.getch();
}

void click() {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = SDL_PRESSED;
  SDL_PushEvent(&event);
}

}  // namespace

TEST(WindowBackend, AClickOrAControllersButtonAnswersTheKeyWaitAsEnterAndNothingElse) {
  ASSERT_STREQ(SDL_getenv("SDL_VIDEODRIVER"), "dummy");  // set by CTest for every unit test
  pc::Machine& machine = testing_support::freshMachine();
  pc::BackendSetup setup;
  setup.programName = "quorvane";
  setup.title = "Quorvane";
  std::string error;
  auto backend = pc::window::create(setup, error);
  ASSERT_NE(backend, nullptr) << error;
  pc::Backend& window = *backend;
  machine.powerOn(std::move(backend));

  // A click while the program plays (the one that brings the window to the front, say) is
  // not kept for a key wait to come.
  click();
  window.waitForRetrace(machine, 1);
  EXPECT_EQ(nextKeyBeforeASpace(machine), ' ');
  // In the key wait it is Enter.
  click();
  window.waitForKey(machine);
  EXPECT_EQ(nextKeyBeforeASpace(machine), '\r');
  EXPECT_EQ(machine.getch(), ' ');

  // A game controller: SDL's virtual one, its A button. SDL passes a controller's events on
  // while one of the program's windows has the keyboard focus, which the dummy driver's never
  // gets; the hint lets them through as though it had it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  ASSERT_NE(joystick, nullptr) << SDL_GetError();
  window.waitForKey(machine);  // the window opens the controller as it comes
  EXPECT_EQ(nextKeyBeforeASpace(machine), ' ');
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  window.waitForRetrace(machine, 2);  // pressed while the program plays: nothing
  EXPECT_EQ(nextKeyBeforeASpace(machine), ' ');
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
  window.waitForKey(machine);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  window.waitForKey(machine);
  EXPECT_EQ(nextKeyBeforeASpace(machine), '\r');
  EXPECT_EQ(machine.getch(), ' ');
  SDL_JoystickClose(joystick);
  SDL_JoystickDetachVirtual(index);
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);

  // The held final screen: a click ends it; after a status other than 1 there is none.
  click();
  window.programEnded(machine, 1);
  window.programEnded(machine, 0);
  testing_support::freshMachine();  // the window closes
}
#endif
