// Choosing the backend: the window by default, the headless machine on request, and a clear
// error where there is no display. The window's input on SDL's dummy video driver: what a click
// and a game controller's button do.
#ifdef QUORVANE_WINDOW
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "SOURCE/banner.h"
#include "h/video.h"
#include "hardware/machine.h"
#include "hardware/screenwatch.h"
#include "support.h"
#include "error/error.h"
#include "window/compose.h"
#include "window/drivers.h"
#include "window/window.h"
#include "window/x11watch.h"
// After GoogleTest's headers: its names would clash with X11/X.h's macros (None).
#include <X11/Xlib.h>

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
      // Only Wayland tried: where it looked for a compositor, the X display left out, and
      // libwayland's own lines held back.
      {{"DISPLAY=" + x, "SDL_VIDEODRIVER=wayland"},
       "no Wayland compositor answered: XDG_RUNTIME_DIR is unset, so there is nowhere to look for wayland-0 ("},
      {{"DISPLAY=" + x, "SDL_VIDEODRIVER=wayland", "XDG_RUNTIME_DIR=" + dir.path().string()},
       "no Wayland compositor answered at " + dir.path().string() + "/wayland-0 ("},
  };
  for (const auto& c : cases) {
    // SDL's X11 start-up opens libdbus, whose buffer the sanitizer build's leak check would
    // report (as in the Xvfb tests, it is passed over).
    const auto suppressions =
        std::filesystem::path(QUORVANE_TEST_DATA_DIR).parent_path() / "window" / "lsan_window.supp";
    std::vector<std::string> command = {"-u",
                                        "DISPLAY",
                                        "-u",
                                        "WAYLAND_DISPLAY",
                                        "-u",
                                        "SDL_VIDEODRIVER",
                                        "-u",
                                        "XDG_RUNTIME_DIR",
                                        "LSAN_OPTIONS=suppressions=" + suppressions.string() + ":print_suppressions=0"};
    command.insert(command.end(), c.variables.begin(), c.variables.end());
    command.push_back(QUORVANE_EXE);
    const auto run = testing_support::runExecutable("/usr/bin/env", command);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("quorvane: cannot open a window: " + c.said, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// The video drivers tried, from the environment, the drivers SDL has and what the Wayland
// compositor answers; and what is said when none starts.
TEST(WindowBackend, VideoDriversTheOrderTriedFollowsTheEnvironmentAndTheCompositorsSeat) {
  using pc::window::WaylandSeat;
  using Drivers = std::vector<std::string>;
  const Drivers sdl = {"x11", "wayland", "KMSDRM", "offscreen", "dummy", "evdev"};
  const Drivers waylandFirst = {"wayland", "x11", "KMSDRM", "offscreen"};
  const std::string noSeat =
      "offers no seat (no keyboard or pointer), and SDL's Wayland driver cannot start without one";
  const struct {
    const char* what;
    pc::window::VideoEnvironment env;  // SDL_VIDEODRIVER, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DISPLAY
    Drivers built;
    WaylandSeat seat;    // what the compositor answers
    bool asked;          // whether it is asked (only where Wayland would be tried)
    Drivers tried;       // when one can start
    bool told;           // SDL is told the list
    std::string notice;  // or the error, when none can
  } cases[] = {
      {"nowhere to look for a compositor", {"", "", "", ":0"}, sdl, WaylandSeat::Seat, false, {"x11", "KMSDRM"}, true,
       ""},
      {"a runtime folder", {"", "", "/run/user/1", ":0"}, sdl, WaylandSeat::Seat, true, {"x11", "wayland", "KMSDRM"},
       true, ""},
      {"no compositor answers", {"", "wayland-1", "", ""}, waylandFirst, WaylandSeat::NoCompositor, true,
       {"wayland", "x11", "KMSDRM"}, true, ""},
      {"no seat, Wayland first", {"", "wayland-1", "/run/user/1", ":0"}, waylandFirst, WaylandSeat::NoSeat, true,
       {"x11", "KMSDRM"}, true, "the Wayland compositor wayland-1 " + noSeat + ": the window opens on the X display :0"},
      {"no seat, X first", {"", "", "/run/user/1", ":0"}, sdl, WaylandSeat::NoSeat, true, {"x11", "KMSDRM"}, true, ""},
      {"no seat, no X display", {"", "", "/run/user/1", ""}, sdl, WaylandSeat::NoSeat, true, {}, false,
       "cannot open a window: the Wayland compositor wayland-0 " + noSeat},
      {"no seat, no X driver", {"", "", "/run/user/1", ":0"}, {"wayland", "KMSDRM"}, WaylandSeat::NoSeat, true, {},
       false, "cannot open a window: the Wayland compositor wayland-0 " + noSeat},
      {"no driver for a display", {"", "", "", ":0"}, {"offscreen", "dummy"}, WaylandSeat::Seat, false, {}, false,
       "cannot open a window (SDL has no video driver for a display)"},
      {"SDL_VIDEODRIVER, as it is", {"dummy", "", "", ""}, sdl, WaylandSeat::NoSeat, false, {"dummy"}, false, ""},
      {"SDL_VIDEODRIVER, Wayland alone", {"wayland", "", "", ":0"}, sdl, WaylandSeat::NoCompositor, true, {"wayland"},
       false, ""},
      {"SDL_VIDEODRIVER, no seat", {"wayland,,x11", "w", "", ":1"}, sdl, WaylandSeat::NoSeat, true, {"x11"}, true,
       "the Wayland compositor w " + noSeat + ": the window opens on the X display :1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int probed = 0;
    const auto probe = [&] {
      ++probed;
      return c.seat;
    };
    if (c.tried.empty()) {
      try {
        pc::window::chooseVideoDrivers(c.env, c.built, probe);
        ADD_FAILURE() << "a driver chosen";
      } catch (const pc::Error& e) {
        EXPECT_EQ(e.what(), c.notice);
      }
    } else {
      const pc::window::VideoDrivers chosen = pc::window::chooseVideoDrivers(c.env, c.built, probe);
      EXPECT_EQ(chosen.tried, c.tried);
      EXPECT_EQ(chosen.told, c.told);
      EXPECT_EQ(chosen.notice, c.notice);
    }
    EXPECT_EQ(probed, c.asked ? 1 : 0);
  }

  const struct {
    pc::window::VideoEnvironment env;
    Drivers tried;
    std::string said;
  } failures[] = {
      {{"wayland", "", "", ":20"}, {"wayland"},
       "no Wayland compositor answered: XDG_RUNTIME_DIR is unset, so there is nowhere to look for wayland-0"},
      {{"wayland", "w", "/run/user/1", ":20"}, {"wayland"}, "no Wayland compositor answered at /run/user/1/w"},
      {{"wayland", "w", "run", ""}, {"wayland"},
       "no Wayland compositor answered: XDG_RUNTIME_DIR is \"run\", not an absolute path, so there is nowhere to "
       "look for w"},
      {{"wayland", "/tmp/w", "", ""}, {"wayland"}, "no Wayland compositor answered at /tmp/w"},
      {{"", "w", "/run/user/1", ":20"}, {"x11", "wayland"}, "cannot reach the Wayland display w or the X display :20"},
      {{"", "", "/run/user/1", ":20"}, {"x11", "wayland"}, "cannot reach the X display :20"},
      {{"x11", "w", "", ":20"}, {"x11"}, "cannot reach the X display :20"},
      {{"", "w", "", ":20"}, {"KMSDRM"}, "no display found"},
      {{"", "", "", ""}, {"x11", "KMSDRM"}, "no display found"},
  };
  for (const auto& f : failures)
    EXPECT_EQ(pc::window::noVideoDriverStarted(f.env, f.tried, "sorry"), "cannot open a window: " + f.said + " (SDL: sorry)");
}

// Compose sequences off: XCOMPOSEFILE names a readable file of comments alone (libxkbcommon
// cannot map an empty one, nor /dev/null), unless the player named one.
TEST(WindowBackend, ComposeTurnedOffWithAFileOfNoSequencesUnlessThePlayerNamedOne) {
  const char* before = std::getenv("XCOMPOSEFILE");
  const std::string kept = before ? before : "";
  setenv("XCOMPOSEFILE", "/the/players/own", 1);
  pc::window::turnComposeOff();
  EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/the/players/own");
  for (const bool empty : {false, true}) {
    if (empty) {
      setenv("XCOMPOSEFILE", "", 1);
    } else {
      unsetenv("XCOMPOSEFILE");
    }
    pc::window::turnComposeOff();
    const char* named = std::getenv("XCOMPOSEFILE");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(std::string(named).rfind("/proc/" + std::to_string(getpid()) + "/fd/", 0), 0u) << named;
    std::ifstream file(named);
    std::string line, lines;
    while (std::getline(file, line)) {
      EXPECT_EQ(line.rfind("#", 0), 0u) << line;
      lines += line;
    }
    EXPECT_FALSE(lines.empty());
  }
  if (before) {
    setenv("XCOMPOSEFILE", kept.c_str(), 1);
  } else {
    unsetenv("XCOMPOSEFILE");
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
  auto backend = pc::window::create(setup);
  pc::Backend& window = *backend;
  machine.powerOn(std::move(backend));

  // A click while the program plays (the one that brings the window to the front, say) is
  // not kept for a key wait to come.
  click();
  window.waitForRetrace(machine, 1, true);  // the first screen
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
  window.waitForRetrace(machine, 2, false);  // pressed while the program plays: nothing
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

  // The held final screen: a click ends it (and the window closes); after a status other than 1
  // there is none.
  click();
  machine.shutdown(1);
  machine.powerOn(pc::window::create(setup));
  machine.shutdown(0);
  testing_support::freshMachine();
}

namespace {

void push(const SDL_Event& event) {
  SDL_Event copy = event;
  SDL_PushEvent(&copy);
}

SDL_Event keyDown(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = mod;
  return event;
}

// The same key let go, or repeating as SDL marks it while it is held.
SDL_Event keyUp(const SDL_Event& down) {
  SDL_Event event = down;
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  return event;
}

SDL_Event repeated(const SDL_Event& down) {
  SDL_Event event = down;
  event.key.repeat = 1;
  return event;
}

SDL_Event resized(int width, int height) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_RESIZED;
  event.window.data1 = width;
  event.window.data2 = height;
  return event;
}

std::string said(const pc::WindowChoice& choice) {
  return std::string(choice.fullscreen ? "fullscreen" : "windowed") + ", size " + std::to_string(choice.width) + "x" +
         std::to_string(choice.height) + ", scaling " + std::string(pc::scalingName(choice.scaling));
}

}  // namespace

// Every new screen is on show at its retrace's moment and not before: on a text screen that
// does not change, the cursor's blink (every 8 retraces) too, though the memory and the DAC stay
// as they were and the blink goes by the number of the retrace to come.
TEST(WindowBackend, ABlinkOfTheCursorShowsAtItsRetracesMomentLikeAnyChange) {
  using Clock = std::chrono::steady_clock;
  struct Shown {
    std::uint64_t retrace;
    Clock::time_point at;
  };
  class Watch : public pc::Observer {
   public:
    void retrace(const pc::Machine& machine, bool) override {
      if (screen.changed(machine)) shown.push_back({machine.retraceNumber(), Clock::now()});
    }
    pc::ScreenWatch screen;
    std::vector<Shown> shown;
  };
  pc::Machine& machine = testing_support::freshMachine();
  pc::BackendSetup setup;
  setup.programName = "quorvane";
  setup.title = "Quorvane";
  // Retrace n is due n / 70.086 s after the window is up, so not before this plus that.
  const Clock::time_point before = Clock::now();
  machine.powerOn(pc::window::create(setup));
  auto watch = std::make_shared<Watch>();
  machine.addObserver(watch);
  for (int i = 0; i < 40; ++i) waitretrace();  // the cursor at the top left, blinking
  ASSERT_GE(watch->shown.size(), 5u);
  for (const Shown& s : watch->shown) {
    const double due = static_cast<double>(s.retrace) / 70.086;
    EXPECT_GE(std::chrono::duration<double>(s.at - before).count(), due) << "retrace " << s.retrace;
  }
  machine.shutdown();
}

// What the window tells the run when it closes, for the settings file: fullscreen as the player
// left it (F11, Alt+Enter), the size only when the player resized the window while it was not
// fullscreen, by either side.
TEST(WindowBackend, TellsTheRunHowThePlayerLeftTheWindow) {
  const SDL_Event f11 = keyDown(SDLK_F11, SDL_SCANCODE_F11);
  const SDL_Event altEnter = keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  const struct {
    const char* what;
    std::vector<SDL_Event> events;
    pc::WindowChoice told;
  } cases[] = {
      {"nothing changed", {}, {false, 0, 0, pc::Scaling::Sharp}},
      {"F11", {f11}, {true, 0, 0, pc::Scaling::Sharp}},
      {"Alt+Enter", {altEnter}, {true, 0, 0, pc::Scaling::Sharp}},
      {"F11 twice", {f11, keyUp(f11), f11}, {false, 0, 0, pc::Scaling::Sharp}},
      // Held, it toggles once, though SDL repeats it, or its state was lost meanwhile (the focus
      // went and came back) and a repeat comes as a press.
      {"F11 held", {f11, repeated(f11), repeated(f11), repeated(f11)}, {true, 0, 0, pc::Scaling::Sharp}},
      {"F11 held, its state lost", {f11, f11, repeated(f11)}, {true, 0, 0, pc::Scaling::Sharp}},
      {"Alt+Enter held", {altEnter, repeated(altEnter)}, {true, 0, 0, pc::Scaling::Sharp}},
      {"wider", {resized(960, 600)}, {false, 960, 600, pc::Scaling::Sharp}},
      {"taller", {resized(800, 700)}, {false, 800, 700, pc::Scaling::Sharp}},
      {"resized back", {resized(960, 600), resized(800, 600)}, {false, 0, 0, pc::Scaling::Sharp}},
      {"resized while fullscreen", {f11, resized(1920, 1080)}, {true, 0, 0, pc::Scaling::Sharp}},
      {"resized, then fullscreen", {resized(1000, 750), f11, resized(1920, 1080)}, {true, 1000, 750, pc::Scaling::Sharp}},
  };
  for (const auto& c : cases) {
    pc::Machine& machine = testing_support::freshMachine();
    std::vector<pc::WindowChoice> told;
    pc::BackendSetup setup;
    setup.programName = "quorvane";
    setup.title = "Quorvane";
    setup.window = {false, 800, 600, pc::Scaling::Sharp};
    setup.windowChanged = [&told](const pc::WindowChoice& now) { told.push_back(now); };
    auto backend = pc::window::create(setup);
    pc::Backend& window = *backend;
    machine.powerOn(std::move(backend));
    // A wait sleeps, handling the events that came, only for a screen it has not shown.
    std::uint64_t retrace = 0;
    const auto newScreenShown = [&] {
      ++*static_cast<std::uint8_t*>(machine.linear(pc::kTextAddress));
      retrace = window.waitForRetrace(machine, retrace + 1, true);
    };
    newScreenShown();
    for (const SDL_Event& event : c.events) {
      push(event);
      newScreenShown();
    }
    testing_support::freshMachine();  // the window closes
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_EQ(said(told[0]), said(c.told)) << c.what;
  }
}

// F12 asks the run for a screenshot of the emulated screen, Shift+F12 for one of the picture as
// the window shows it: once a press, however long the key is held.
TEST(WindowBackend, AScreenshotKeyAsksOnceAPress) {
  pc::Machine& machine = testing_support::freshMachine();
  std::vector<std::string> asked;
  pc::BackendSetup setup;
  setup.programName = "quorvane";
  setup.title = "Quorvane";
  setup.screenshot = [&asked](const pc::Machine&, const pc::Picture* shown) {
    asked.push_back(shown ? "shown " + std::to_string(shown->width) + "x" + std::to_string(shown->height)
                          : "screen");
    return std::string("saved");
  };
  auto backend = pc::window::create(setup);
  pc::Backend& window = *backend;
  machine.powerOn(std::move(backend));
  ++*static_cast<std::uint8_t*>(machine.linear(pc::kTextAddress));
  window.waitForRetrace(machine, 1, true);
  window.present(machine, true);
  const SDL_Event f12 = keyDown(SDLK_F12, SDL_SCANCODE_F12);
  const SDL_Event shiftF12 = keyDown(SDLK_F12, SDL_SCANCODE_F12, KMOD_LSHIFT);
  for (const SDL_Event& event : {f12, repeated(f12), repeated(f12), f12, keyUp(f12), shiftF12, repeated(shiftF12),
                                 keyUp(shiftF12), f12})
    push(event);
  window.waitForKey(machine);
  window.waitForKey(machine);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], "screen");
  EXPECT_EQ(asked[1].rfind("shown ", 0), 0u) << asked[1];  // the size of the window's picture
  EXPECT_NE(asked[1], "shown 0x0");
  EXPECT_EQ(asked[2], "screen");
  testing_support::freshMachine();  // the window closes
}

// The held screen of a fatal error ends at once when the window is closed, and the process
// ends with the program's status. (In a child process: the quit asked for stays asked.)
TEST(WindowBackendDeathTest, ClosingTheHeldFatalErrorScreenEndsTheRunAtOnce) {
  for (const Uint32 type : {Uint32(SDL_QUIT), Uint32(SDL_WINDOWEVENT)}) {
    const auto holdThenClose = [type] {
      ::alarm(5);  // still held then: ended by SIGALRM
      pc::Machine& machine = testing_support::freshMachine();
      pc::BackendSetup setup;
      setup.programName = "quorvane";
      setup.title = "Quorvane";
      std::unique_ptr<pc::Backend> backend;
      try {
        backend = pc::window::create(setup);
      } catch (const pc::Error&) {
        std::_Exit(3);
      }
      machine.powerOn(std::move(backend));
      pc::Machine::shutDownAtExit();
      SDL_Event event{};
      event.type = type;
      event.window.event = SDL_WINDOWEVENT_CLOSE;
      SDL_PushEvent(&event);
      std::exit(1);  // a fatal error: the screen is held until it is answered or closed
    };
    EXPECT_EXIT(holdThenClose(), ::testing::ExitedWithCode(1), "") << (type == SDL_QUIT ? "quit" : "close");
  }
}

// A protocol error from the X server while the program plays ends the run, saying what it was:
// a window or drawable unknown to the server is the program's window, destroyed by someone else.
// Once the window is closing every error is passed over (SDL's clean-up asks about a window that
// is going away), without asking the closing display for the error's name.
TEST(WindowBackend, X11WatchAProtocolErrorEndsTheRunUnlessTheWindowIsClosing) {
  const struct {
    int code, request;
    std::string text, line;
  } cases[] = {
      {BadWindow, 12, "BadWindow (invalid Window parameter)",
       "the window was destroyed by another program (BadWindow (invalid Window parameter), request 12)"},
      {BadDrawable, 62, "", "the window was destroyed by another program (error, request 62)"},
      {BadMatch, 42, "BadMatch (invalid parameter attributes)",
       "the X server refused a request to the window (BadMatch (invalid parameter attributes), request 42)"},
      {BadAccess, 2, "", "the X server refused a request to the window (error, request 2)"},
      {BadAlloc, 53, "BadAlloc (insufficient resources for operation)",
       "the X server refused a request to the window (BadAlloc (insufficient resources for operation), request 53)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    pc::window::ProtocolErrors errors;
    int asked = 0;
    const auto text = [&] {
      ++asked;
      return c.text;
    };
    EXPECT_EQ(errors.endingLine(c.code, c.request, text).value_or("passed over"), c.line);
    errors.windowClosing();
    EXPECT_EQ(errors.endingLine(c.code, c.request, text).value_or("passed over"), "passed over");
    EXPECT_EQ(asked, 1);
  }
}

// The handler installed in libX11 knows from x11Closing() that the window is closing, and then
// passes an error over without a look at the display (here none, as it may be half closed).
TEST(WindowBackendDeathTest, X11WatchTheInstalledHandlerPassesErrorsOverOnceTheWindowCloses) {
  const auto errorWhileClosing = [] {
    pc::window::armX11Watch([](const char* what) {
      std::fprintf(stderr, "%s\n", what);
      std::_Exit(2);
    });
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) std::_Exit(3);
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    const auto setHandler = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetErrorHandler"));
    const XErrorHandler installed = setHandler ? setHandler(nullptr) : nullptr;
    if (!installed) std::_Exit(4);
    pc::window::x11Closing();
    XErrorEvent event{};
    event.error_code = BadWindow;
    event.request_code = 12;
    std::_Exit(installed(nullptr, &event) == 0 ? 0 : 5);
  };
  EXPECT_EXIT(errorWhileClosing(), ::testing::ExitedWithCode(0), "");
}
#endif
