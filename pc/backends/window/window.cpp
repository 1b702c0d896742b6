// The window backend.
//
// Time: the retrace schedule (pacing/schedule.h) from the moment the window is up, paced by
// what there is to show (pacing/pacer.h): a wait for a retrace whose screen is the one on show
// returns at once, and the program runs on to the next retrace whose screen differs; the
// backend sleeps once, until that retrace's deadline, and shows it then: on X11 in one ppoll on
// the X connection, woken by any event (x11watch.h), SDL asked for events only when something
// came or Xlib holds some already, and every kPumpInterval; elsewhere, or with a game controller
// open, with SDL_WaitEventTimeout and then a plain sleep for the last millisecond. Before the
// program reads a key and at its end the backend sleeps until the clock catches up with the
// program. A program that fell behind meets the first retrace after now. The monitor's own refresh plays
// no part: each
// retrace presents the screen as it stands then, without waiting for vsync.
//
// Drawing: the window's framebuffer surface (no GPU renderer: on the X11 driver SDL's native
// shared-memory framebuffer), redrawn only when the screen changed (screenInputs) or the window
// was exposed or resized, from the indexed picture through PictureScaler into the picture
// (display/scaler.h: sharp, nearest, integer or crt, as BackendSetup::window says and F10
// changes), with black bars around it.
//
// Keys: every key press goes into the BIOS buffer (keymap.h), except Alt+Enter and F11, which
// toggle fullscreen, F10, which changes the way of scaling, and F12, which asks the run for a
// screenshot of the emulated screen (BackendSetup::screenshot; Shift+F12 of the picture as the
// window shows it); the title says briefly where it went. Events are handled at every retrace wait,
// as they come while the backend sleeps, and in the key wait, so a key typed during a scene waits
// in the buffer for the program's next key read. A mouse click or a game controller's button
// during the key wait answers it as Enter does; at other times they do nothing, so the click that
// brings the window to the front does not answer a key wait to come. The mouse pointer hides over the picture when it has not
// moved for a moment, and always in fullscreen.
//
// The end: after the program's fatal error (exit status 1) the window stays, showing the final
// screen with the message, until a key, a click, a button or the close button. Closing the
// window asks the machine to quit with status 0; a signal does so through Machine::requestQuit.
// Every wait returns promptly once a quit is asked for, and the machine ends the process at its
// next check. A lost display (x11watch.h) ends the process at once. As it closes, the window
// tells the run how the player left it (fullscreen, its size, the scaling).
//
// Diagnostics: with NAME_WINDOW_STATS=1 in the environment (NAME the program's name in capitals)
// the backend writes a few lines to standard error: when the first frame was on screen, when the
// key wait began, when the final screen is held, and at the end how many retraces passed, how
// many the program waited for, how many frames were drawn and how many times the backend slept
// (each wait for events or a time: the thread's wakes).
#include "window/window.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backends/hotkeys.h"
#include "backends/windowsize.h"
#include "error/release.h"
#include "display/scaler.h"
#include "display/screen.h"
#include "pacing/screenwatch.h"
#include "hardware/machine.h"
#include "pacing/pacer.h"
#include "pacing/runstats.h"
#include "window/keymap.h"
#include "window/wayland.h"
#include "window/x11watch.h"

namespace pc::window {

namespace {

using Clock = std::chrono::steady_clock;

// How long the key wait sleeps at most before it looks at the quit flag again.
constexpr int kKeyWaitPollMs = 20;
// How often SDL looks for events at least while the backend sleeps on the X connection (for
// what does not come on it), and while the program keeps the backend from sleeping.
constexpr auto kPumpInterval = std::chrono::milliseconds(250);
constexpr auto kBusyPumpInterval = std::chrono::milliseconds(5);
// How long the title says where a screenshot went.
constexpr auto kTitleNoticeTime = std::chrono::seconds(4);
// How long the pointer stays over the picture, unmoved, before it hides.
constexpr auto kPointerHideTime = std::chrono::seconds(2);

double unixSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class WindowBackend;
// The one window backend, for the X error handlers (x11watch.h), which get no pointer of ours.
WindowBackend* openWindow = nullptr;

// SDL's video, started and stopped with the object.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { SDL_Quit(); }
};

class WindowBackend final : public Backend {
 public:
  explicit WindowBackend(const BackendSetup& setup) : setup_(setup) {}
  bool open(std::string& error);
  ~WindowBackend() override { close(); }

  std::uint64_t waitForRetrace(Machine& machine, std::uint64_t retrace) override;
  void present(const Machine& machine) override;
  void waitForKey(Machine& machine) override;
  void beforeKeyRead(Machine& machine) override;
  void keyWaitBegins(Machine& machine) override;
  void programEnded(Machine& machine, int status) override;
  void shutdown(Machine&) override { close(); }

  // The display is gone: say so, tell the run how the player left the window, and end the
  // process without touching the display again.
  [[noreturn]] void displayLost(const char* what);

 private:
  void waitUntil(Machine& machine, Clock::time_point when);
  // Sleeps until the clock reaches the program's time when the program ran ahead of it.
  void catchUp(Machine& machine);
  void waitForEvents(Machine& machine, int timeoutMs);
  void handle(Machine& machine, const SDL_Event& event);
  void handleEvents(Machine& machine);
  // A key press, click or button that answers the key wait (or ends the held final screen).
  void answer(Machine& machine);
  void tick();
  void draw();
  PictureRect pictureRect(const SDL_Surface& surface) const;
  void toggleFullscreen();
  void fitWindow();
  void changeScaling();
  void screenshot(Machine& machine, bool asShown);
  Picture shownPicture() const;
  void notice(const std::string& text);
  void showPointer(bool shown);
  WindowChoice choice() const;
  void tellWindowChoice();
  void close();
  void writeStats(RunMoment moment, const RunFigures& figures) const;

  BackendSetup setup_;
  // SDL's handles, released in the reverse order (close() releases them sooner, in that order).
  std::unique_ptr<SdlSession> sdl_;
  std::unique_ptr<SDL_Window, Release<SDL_DestroyWindow>> window_;
  std::vector<std::unique_ptr<SDL_GameController, Release<SDL_GameControllerClose>>> controllers_;
  X11Connection x11_;  // the X connection, to sleep on (x11watch.h)
  Clock::time_point lastPump_;  // when SDL last looked for events
  Clock::time_point lastLook_;  // when SDL looked or a sleep on the X connection ended
  RetracePacer pacer_;

  ScreenWatch screen_;
  Picture image_;
  Scaling scaling_ = Scaling::Sharp;
  PictureScaler scaler_;
  SDL_Surface* surface_ = nullptr;  // the window's framebuffer as last drawn (not owned)
  // A 32-bit picture for a framebuffer of another depth.
  std::unique_ptr<SDL_Surface, Release<SDL_FreeSurface>> convert_;
  PictureRect rect_{};              // where the picture was drawn last
  bool layoutDirty_ = true;         // the whole window must be drawn anew (bars included)
  bool haveImage_ = false;
  // The window as the player leaves it.
  bool fullscreen_ = false;
  int openedWidth_ = 0, openedHeight_ = 0;      // its size when it opened
  int windowedWidth_ = 0, windowedHeight_ = 0;  // its size when not fullscreen, last seen
  bool choiceTold_ = false;
  // Input.
  bool inKeyWait_ = false;              // events are being handled for the key wait
  bool holding_ = false;                // the final screen is held
  bool answered_ = false;               // the held final screen has been answered
  // The title's notice, and the pointer.
  std::optional<Clock::time_point> noticeUntil_;
  Clock::time_point lastMotion_;
  bool pointerShown_ = true;
  // Diagnostics.
  RunStats stats_;
};

[[noreturn]] void onDisplayLost(const char* what) {
  if (openWindow) openWindow->displayLost(what);
  // The window was closed already: nothing is left to tell.
  std::fprintf(stderr, "%s; the run ends\n", what);
  std::fflush(nullptr);
  _exit(2);
}

// NAME_WINDOW_STATS for the program `name`.
bool WindowBackend::open(std::string& error) {
  const char* statsSetting = std::getenv(environmentVariable(setup_.programName, "WINDOW_STATS").c_str());
  if (statsSetting && *statsSetting && std::string(statsSetting) != "0")
    stats_ = RunStats([this](RunMoment moment, const RunFigures& figures) { writeStats(moment, figures); });
  // The program's own handlers (the application's start-up) deal with SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window takes keys, never text, so the X input method SDL opens needs no table of compose
  // sequences: reading the locale's (thousands of lines) was about a quarter of the start-up's CPU.
  // Only this process's environment changes; a compose file the player named is kept.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  // Only drivers that show something to someone: SDL would otherwise fall back to its
  // offscreen driver when there is no display and play the opening where nobody sees it. An
  // explicit SDL_VIDEODRIVER (e.g. "dummy" for tests) is left as it is.
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  std::vector<std::string> drivers;
  if (chosen && *chosen) {
    std::string name;
    for (const char* c = chosen;; ++c) {
      if (*c == ',' || *c == '\0') {
        if (!name.empty()) drivers.push_back(name);
        name.clear();
        if (*c == '\0') break;
      } else {
        name += *c;
      }
    }
  } else {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string name = SDL_GetVideoDriver(i);
      if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
      // libwayland complains on standard error when it has nowhere to look for a compositor.
      if (name == "wayland" && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("XDG_RUNTIME_DIR")) continue;
      drivers.push_back(name);
    }
    if (drivers.empty()) {
      error = "cannot open a window (SDL has no video driver for a display)";
      return false;
    }
  }
  // SDL's Wayland driver crashes on a compositor without a seat (wayland.h): there it is not
  // tried, and the window opens on an X server where one is named.
  const auto wayland = std::find(drivers.begin(), drivers.end(), "wayland");
  bool driversChanged = false;
  if (wayland != drivers.end() && probeWaylandSeat() == WaylandSeat::NoSeat) {
    const bool waylandFirst = wayland == drivers.begin();
    drivers.erase(wayland);
    driversChanged = true;
    const char* x = SDL_getenv("DISPLAY");
    const std::string why = "the Wayland compositor " + waylandDisplayName() +
                            " offers no seat (no keyboard or pointer), and SDL's Wayland driver cannot start without one";
    if (std::find(drivers.begin(), drivers.end(), "x11") == drivers.end() || !x || !*x) {
      error = "cannot open a window: " + why;
      return false;
    }
    if (waylandFirst)
      std::fprintf(stderr, "%s: %s: the window opens on the X display %s\n", setup_.programName.c_str(), why.c_str(), x);
  }
  if (!(chosen && *chosen) || driversChanged) {
    std::string list;
    for (const std::string& name : drivers) list += (list.empty() ? "" : ",") + name;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, list.c_str(), SDL_HINT_OVERRIDE);
  }
  armX11Watch(onDisplayLost);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    // The displays the environment names, which none of the drivers could reach.
    std::string named;
    for (const auto& [variable, kind] :
         {std::pair{"WAYLAND_DISPLAY", "the Wayland display "}, std::pair{"DISPLAY", "the X display "}}) {
      const char* value = SDL_getenv(variable);
      if (value && *value) named += (named.empty() ? "" : " or ") + std::string(kind) + value;
    }
    error = std::string("cannot open a window: ") + (named.empty() ? "no display found" : "cannot reach " + named) +
            " (SDL: " + SDL_GetError() + ")";
    return false;
  }
  sdl_ = std::make_unique<SdlSession>();
  openWindow = this;
  watchX11Display(onDisplayLost);
  // Game controllers answer the key wait; a machine without them (or without their subsystem)
  // plays as well.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // X11 draws a window surface through shared memory at little cost; SDL would otherwise put it
  // through an OpenGL texture, which on a software rasteriser costs far more. Other drivers have
  // no native surface and keep SDL's choice.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::string(driver) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  scaling_ = parseScaling(setup_.window.scaling).value_or(Scaling::Sharp);
  scaler_.setScaling(scaling_);
  WindowSize size{setup_.window.width, setup_.window.height};
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  if (size.width <= 0 || size.height <= 0) {
    size = defaultWindowSize(usable.w, usable.h);
  } else if (const WindowSize fitted = fitWindowSize(size, usable.w, usable.h); !(fitted == size)) {
    // Centred, a larger window would begin above and left of the desktop.
    std::fprintf(stderr, "%s: a window of %dx%d does not fit the desktop's %dx%d: it opens at %dx%d\n",
                 setup_.programName.c_str(), size.width, size.height, usable.w, usable.h, fitted.width, fitted.height);
    size = fitted;
  }
  fullscreen_ = setup_.window.fullscreen;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(setup_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                 size.height, flags));
  if (!window_) {
    error = std::string("cannot open a window (SDL: ") + SDL_GetError() + ")";
    return false;
  }
  x11_ = X11Connection(window_.get());
  openedWidth_ = windowedWidth_ = size.width;
  openedHeight_ = windowedHeight_ = size.height;
  SDL_SetWindowMinimumSize(window_.get(), kMinWindowWidth, kMinWindowHeight);
  const Picture& icon = setup_.icon;
  if (!icon.indexed() && PictureView(icon).wellFormed()) {
    // SDL copies the pixels; the surface only borrows them meanwhile.
    const std::unique_ptr<SDL_Surface, Release<SDL_FreeSurface>> surface(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.pixels.data()), icon.width, icon.height, 24,
                                           icon.width * 3, SDL_PIXELFORMAT_RGB24));
    if (surface) SDL_SetWindowIcon(window_.get(), surface.get());
  }
  if (fullscreen_) fitWindow();
  SDL_StopTextInput();  // keys only; no input method
  lastMotion_ = Clock::now();
  if (fullscreen_) showPointer(false);
  draw();  // black until the first retrace
  if (stats_.telling()) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_.get(), &w, &h);
    std::fprintf(stderr, "%s: stats: window %dx%d%s, scaling %s\n", setup_.programName.c_str(), w, h,
                 fullscreen_ ? " fullscreen" : "", std::string(scalingName(scaling_)).c_str());
  }
  pacer_.schedule().restart(Clock::now());
  return true;
}

WindowChoice WindowBackend::choice() const {
  WindowChoice now;
  now.fullscreen = fullscreen_;
  if (windowedWidth_ != openedWidth_ || windowedHeight_ != openedHeight_) {
    now.width = windowedWidth_;
    now.height = windowedHeight_;
  }
  now.scaling = std::string(scalingName(scaling_));
  return now;
}

void WindowBackend::tellWindowChoice() {
  if (choiceTold_ || !window_) return;
  choiceTold_ = true;
  if (setup_.windowChanged) setup_.windowChanged(choice());
}

// The stats lines: a moment at the time of day, the whole run at the end.
void WindowBackend::writeStats(RunMoment moment, const RunFigures& figures) const {
  const char* name = setup_.programName.c_str();
  switch (moment) {
    case RunMoment::Start: return;  // the window's size, said as it opens
    case RunMoment::FirstFrame:
      std::fprintf(stderr, "%s: stats: first frame on screen at %.6f\n", name, unixSeconds());
      return;
    case RunMoment::KeyWait: std::fprintf(stderr, "%s: stats: key wait at %.6f\n", name, unixSeconds()); return;
    case RunMoment::FinalScreen:
      std::fprintf(stderr, "%s: stats: final screen held at %.6f\n", name, unixSeconds());
      return;
    case RunMoment::Finish:
      std::fprintf(stderr,
                   "%s: stats: %llu retraces in %.3f s (%.3f s at 70.086 Hz), %llu waits met "
                   "a later retrace, %llu frames drawn, %llu sleeps\n",
                   name, static_cast<unsigned long long>(figures.retrace), figures.seconds,
                   static_cast<double>(figures.retrace) / kRetraceHz,
                   static_cast<unsigned long long>(figures.lateWaits),
                   static_cast<unsigned long long>(figures.framesDrawn), static_cast<unsigned long long>(figures.sleeps));
      return;
  }
}

void WindowBackend::displayLost(const char* what) {
  std::fprintf(stderr, "%s: %s; the run ends\n", setup_.programName.c_str(), what);
  tellWindowChoice();  // from what the backend kept: no call to the display
  if (setup_.endNow) setup_.endNow(2);
  std::fflush(nullptr);
  _exit(2);
}

void WindowBackend::close() {
  tellWindowChoice();
  x11Closing();
  if (sdl_) stats_.tell(RunMoment::Finish, nullptr, pacer_, Clock::now());
  controllers_.clear();
  convert_.reset();
  window_.reset();
  sdl_.reset();
  if (openWindow == this) openWindow = nullptr;
}

std::uint64_t WindowBackend::waitForRetrace(Machine& machine, std::uint64_t retrace) {
  // The screen as that retrace will show it (the blinking goes by its number), so that a blink
  // is shown at its retrace's moment like any other change.
  const bool changed = screen_.waitFinds(machine, retrace);
  const RetracePacer::Wait wait = pacer_.next(retrace, changed, Clock::now());
  if (wait.sleep) {
    waitUntil(machine, wait.deadline);
  } else if (Clock::now() - lastLook_ >= kBusyPumpInterval) {
    // A program that runs on ahead of the clock does so in a moment; one that keeps falling
    // behind never sleeps, and its events are handled as they come, every few milliseconds.
    handleEvents(machine);
  }
  stats_.retraceMet(wait.retrace);
  return wait.retrace;
}

void WindowBackend::catchUp(Machine& machine) {
  if (const auto until = pacer_.catchUp(Clock::now())) waitUntil(machine, *until);
}

void WindowBackend::waitUntil(Machine& machine, Clock::time_point when) {
  // On X11 one sleep to the deadline on the connection itself, woken by any event; SDL looks
  // for events when something came on it or Xlib has read some already, and now and then for
  // what comes elsewhere (a game controller plugged in). SDL polls game controllers every
  // millisecond in its own waits, so with one open those are used.
  const bool onConnection = x11_.fd() >= 0 && controllers_.empty();
  if (!onConnection || x11_.eventsRead() || Clock::now() - lastPump_ >= kPumpInterval) handleEvents(machine);
  tick();
  while (!machine.quitRequested()) {
    const Clock::time_point now = Clock::now();
    if (now >= when) return;
    if (onConnection) {
      if (x11_.eventsRead()) handleEvents(machine);  // what the last calls to the display read meanwhile
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(when - Clock::now());
      if (left.count() <= 0) return;
      const timespec timeout{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
      pollfd connection{x11_.fd(), POLLIN, 0};
      stats_.slept();
      const int ready = ppoll(&connection, 1, &timeout, nullptr);
      lastLook_ = Clock::now();  // nothing came on the connection unless it woke the sleep
      if (ready != 0 || lastLook_ - lastPump_ >= kPumpInterval) handleEvents(machine);
      tick();
      continue;
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(when - now);
    if (remaining.count() < 2) {
      stats_.slept();
      std::this_thread::sleep_until(when);  // SDL's timeouts are whole milliseconds
      return;
    }
    waitForEvents(machine, static_cast<int>(remaining.count() - 1));
  }
}

void WindowBackend::waitForEvents(Machine& machine, int timeoutMs) {
  SDL_Event event;
  stats_.slept();
  const bool came = SDL_WaitEventTimeout(&event, timeoutMs);
  lastPump_ = lastLook_ = Clock::now();  // SDL looked for events until now
  if (came) {
    handle(machine, event);
    handleEvents(machine);
  }
  tick();
}

void WindowBackend::handleEvents(Machine& machine) {
  lastPump_ = lastLook_ = Clock::now();
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(machine, event);
}

void WindowBackend::answer(Machine& machine) {
  if (holding_) {
    answered_ = true;
  } else if (inKeyWait_) {
    machine.pressKey(kEnterKey);
  }
}

void WindowBackend::handle(Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // SDL's Wayland driver says only "quit" when the compositor has gone.
      if (waylandConnectionLost(window_.get())) onDisplayLost("the connection to the Wayland compositor was lost");
      Machine::requestQuit(0);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_RESIZED:
          // The window's own size, as the player (or the window manager) made it.
          if (!fullscreen_ && event.window.data1 > 0 && event.window.data2 > 0) {
            windowedWidth_ = event.window.data1;
            windowedHeight_ = event.window.data2;
          }
          layoutDirty_ = true;
          draw();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          layoutDirty_ = true;
          draw();
          break;
        case SDL_WINDOWEVENT_CLOSE: Machine::requestQuit(0); break;
        default: break;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      const Hotkey hotkey = hotkeyFor(static_cast<std::uint16_t>(key.scancode), keyMods(key.mod));
      if (hotkey != Hotkey::none) {
        if (event.key.repeat) break;
        switch (hotkey) {
          case Hotkey::fullscreen: toggleFullscreen(); break;
          case Hotkey::scaling: changeScaling(); break;
          case Hotkey::screenshot: screenshot(machine, (key.mod & KMOD_SHIFT) != 0); break;
          case Hotkey::none: break;
        }
        break;
      }
      if (const auto word = biosKeyWord(key.scancode, key.sym, key.mod)) {
        if (holding_) {
          answered_ = true;
        } else {
          machine.pressKey(*word);
        }
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN: answer(machine); break;
    case SDL_CONTROLLERBUTTONDOWN: answer(machine); break;
    case SDL_MOUSEMOTION:
      lastMotion_ = Clock::now();
      if (!fullscreen_) showPointer(true);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which))
        controllers_.emplace_back(controller);
      break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      SDL_GameController* gone = SDL_GameControllerFromInstanceID(event.cdevice.which);
      const auto it =
          std::find_if(controllers_.begin(), controllers_.end(), [gone](const auto& open) { return open.get() == gone; });
      if (gone && it != controllers_.end()) controllers_.erase(it);
      break;
    }
    default: break;
  }
}

// What comes due between events: the title's notice ends, the pointer hides.
void WindowBackend::tick() {
  if (!window_) return;
  const Clock::time_point now = Clock::now();
  if (noticeUntil_ && now >= *noticeUntil_) {
    SDL_SetWindowTitle(window_.get(), setup_.title.c_str());
    noticeUntil_.reset();
  }
  if (pointerShown_ && !fullscreen_ && now - lastMotion_ >= kPointerHideTime && SDL_GetMouseFocus() == window_.get()) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetMouseState(&x, &y);
    SDL_GetWindowSize(window_.get(), &w, &h);
    // The pointer in the framebuffer's pixels (more than the window's on a high-density screen).
    if (surface_ && w > 0 && h > 0) {
      x = static_cast<int>(static_cast<long long>(x) * surface_->w / w);
      y = static_cast<int>(static_cast<long long>(y) * surface_->h / h);
    }
    if (x >= rect_.x && x < rect_.x + rect_.width && y >= rect_.y && y < rect_.y + rect_.height) showPointer(false);
  }
}

void WindowBackend::showPointer(bool shown) {
  if (shown == pointerShown_) return;
  pointerShown_ = shown;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void WindowBackend::notice(const std::string& text) {
  if (!window_) return;
  SDL_SetWindowTitle(window_.get(), (setup_.title + ": " + text).c_str());
  noticeUntil_ = Clock::now() + kTitleNoticeTime;
}

void WindowBackend::toggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  fitWindow();
  showPointer(!fullscreen_);
  lastMotion_ = Clock::now();
  layoutDirty_ = true;
  draw();
}

// The window as it should be (the whole screen in fullscreen, else its place and size from
// before), also where no window manager makes it so (x11watch.h).
void WindowBackend::fitWindow() {
  SDL_Rect place{};
  if (fullscreen_) {
    const int display = SDL_GetWindowDisplayIndex(window_.get());
    if (display < 0 || SDL_GetDisplayBounds(display, &place) != 0) return;
  } else {
    SDL_GetWindowPosition(window_.get(), &place.x, &place.y);
    // SDL's size for the window stays the screen's until the server says otherwise; the
    // window's own size is the one it had before fullscreen.
    place.w = windowedWidth_;
    place.h = windowedHeight_;
  }
  if (place.w > 0 && place.h > 0 && fitX11Window(window_.get(), place.x, place.y, place.w, place.h)) layoutDirty_ = true;
}

void WindowBackend::changeScaling() {
  scaling_ = nextScaling(scaling_);
  scaler_.setScaling(scaling_);
  layoutDirty_ = true;
  draw();
  notice(std::string("scaling ") + std::string(scalingName(scaling_)));
}

void WindowBackend::screenshot(Machine& machine, bool asShown) {
  if (!setup_.screenshot) return;
  if (!asShown) {
    notice(setup_.screenshot(machine, nullptr));
    return;
  }
  const Picture shown = shownPicture();
  notice(shown.width > 0 ? setup_.screenshot(machine, &shown) : "no screenshot: nothing on the screen yet");
}

// The picture as the window shows it: the screen scaled to its place in the window, bars left out.
Picture WindowBackend::shownPicture() const {
  Picture shown;
  SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_.get()) : nullptr;
  if (!haveImage_ || !surface) return shown;
  const PictureRect rect = pictureRect(*surface);
  if (rect.width <= 0 || rect.height <= 0) return shown;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rect.width) * rect.height);
  PictureScaler scaler(scaling_);
  scaler.draw(image_, PixelLayout{0, 8, 16, 0}, reinterpret_cast<std::uint8_t*>(pixels.data()), rect.width * 4,
              {0, 0, rect.width, rect.height}, true);
  shown.width = rect.width;
  shown.height = rect.height;
  shown.pixels.resize(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    shown.pixels[i * 3] = static_cast<std::uint8_t>(pixels[i]);
    shown.pixels[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    shown.pixels[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i] >> 16);
  }
  return shown;
}

void WindowBackend::present(const Machine& machine) {
  // After a retrace the wait has looked, unless it met a later one than it asked for; at the end
  // (a fatal error's message) present looks.
  if (!screen_.presentFinds(machine)) return;  // the same picture as on screen
  renderScreenIndexed(machine, image_);
  haveImage_ = true;
  draw();
  stats_.tell(RunMoment::FirstFrame, &machine, pacer_, Clock::now());
}

PictureRect WindowBackend::pictureRect(const SDL_Surface& surface) const {
  if (!haveImage_) return fitPicture(surface.w, surface.h);
  return placePicture(scaling_, image_.width, image_.height, surface.w, surface.h);
}

void WindowBackend::draw() {
  if (!window_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (!surface) return;  // e.g. minimised; drawn again when shown
  const PictureRect rect = pictureRect(*surface);
  // A new place for the picture (integer scaling in another mode, say) leaves old pixels outside it.
  const bool full = layoutDirty_ || surface != surface_ || !(rect == rect_);
  surface_ = surface;
  rect_ = rect;
  layoutDirty_ = false;
  const SDL_PixelFormat& f = *surface->format;
  const bool wholeBytes = f.BytesPerPixel == 4 && f.Rshift % 8 == 0 && f.Gshift % 8 == 0 && f.Bshift % 8 == 0;
  if (full) {
    // The bars around the picture; the scaler draws the picture's place whole.
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    SDL_Rect bars[4] = {whole, whole, whole, whole};
    int count = 1;
    if (haveImage_ && wholeBytes && rect.width > 0 && rect.height > 0) {
      bars[0].h = rect.y;
      bars[1].y = rect.y + rect.height;
      bars[1].h = surface->h - bars[1].y;
      bars[2] = {0, rect.y, rect.x, rect.height};
      bars[3] = {rect.x + rect.width, rect.y, surface->w - rect.x - rect.width, rect.height};
      count = 4;
    }
    SDL_FillRects(surface, bars, count, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  PictureRect band{};
  if (haveImage_ && wholeBytes) {
    const PixelLayout layout{f.Rshift, f.Gshift, f.Bshift, f.Amask};
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    band = scaler_.draw(image_, layout, static_cast<std::uint8_t*>(surface->pixels), surface->pitch, rect, full);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else if (haveImage_) {
    // Another depth: scale into a 32-bit picture, then let SDL convert the changed rows.
    bool fresh = false;
    if (!convert_ || convert_->w != rect.width || convert_->h != rect.height) {
      convert_.reset(SDL_CreateRGBSurfaceWithFormat(0, rect.width, rect.height, 32, SDL_PIXELFORMAT_XRGB8888));
      fresh = true;
    }
    if (convert_) {
      const PictureRect local =
          scaler_.draw(image_, PixelLayout{16, 8, 0, 0}, static_cast<std::uint8_t*>(convert_->pixels), convert_->pitch,
                       {0, 0, rect.width, rect.height}, full || fresh);
      if (local.height > 0) {
        SDL_Rect from{0, local.y, rect.width, local.height};
        SDL_Rect to{rect.x, rect.y + local.y, rect.width, local.height};
        SDL_BlitSurface(convert_.get(), &from, surface, &to);
        band = {rect.x, rect.y + local.y, rect.width, local.height};
      }
    }
  }
  if (full) {
    SDL_UpdateWindowSurface(window_.get());
  } else if (band.height > 0) {
    const SDL_Rect changed{band.x, band.y, band.width, band.height};
    SDL_UpdateWindowSurfaceRects(window_.get(), &changed, 1);
  }
  if (full || band.height > 0) stats_.frameDrawn();
}

void WindowBackend::beforeKeyRead(Machine& machine) { catchUp(machine); }

void WindowBackend::keyWaitBegins(Machine& machine) {
  stats_.tell(RunMoment::KeyWait, &machine, pacer_, Clock::now());
}

void WindowBackend::waitForKey(Machine& machine) {
  // Returns after one event (or a short while), and the machine's getch asks again while the buffer
  // is empty; so a signal's quit is seen within kKeyWaitPollMs.
  inKeyWait_ = true;
  waitForEvents(machine, kKeyWaitPollMs);
  inKeyWait_ = false;
}

void WindowBackend::programEnded(Machine& machine, int status) {
  catchUp(machine);
  if (status != 1 || !window_) return;
  // A fatal error: its message is on the final screen, as the PC left it at the DOS prompt.
  present(machine);
  stats_.tell(RunMoment::FinalScreen, &machine, pacer_, Clock::now());
  holding_ = true;
  answered_ = false;
  while (!answered_ && !Machine::quitRequested()) waitForEvents(machine, kKeyWaitPollMs);
  holding_ = false;
}

}  // namespace

std::unique_ptr<Backend> create(const BackendSetup& setup) {
  auto backend = std::make_unique<WindowBackend>(setup);
  std::string error;
  if (!backend->open(error)) throw Error(error);
  return backend;
}

}  // namespace pc::window
