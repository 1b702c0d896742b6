// The window backend.
//
// Time: a real-time backend (pacing/realtime.h: the pacing's order) whose clock starts when the
// window is up: a wait for a retrace whose screen is the one on show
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
// Drawing (canvas.h): redrawn only when the machine found the screen new or the window was
// exposed or resized, scaled as BackendSetup::window says and F10 changes. On a local X server a
// frame is put without waiting for the server's answer (x11frame.h), so that the sleep to its
// deadline is a frame's one wake.
//
// Start-up: the video drivers tried (drivers.h), compose sequences off (compose.h), and an
// Error that says why when no window opens.
//
// Keys (events.h): every key press goes into the BIOS buffer (keymap.h), except the hotkeys
// (backends/hotkeys.h), once a press: Alt+Enter and F11, which toggle fullscreen, F10, which
// changes the way of scaling, and F12, which asks the run for a screenshot of the emulated
// screen (BackendSetup::screenshot; Shift+F12 of the picture as the window shows it); the title
// says briefly where it went. Events are handled at every retrace wait,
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
// the backend writes a few lines to standard error: when the first frame was on screen, when each
// key press went into the BIOS buffer, when the key wait began, when the final screen is held, and
// at the end how many retraces passed, how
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

#include "backends/windowsize.h"
#include "error/release.h"
#include "display/scaler.h"
#include "display/screen.h"
#include "hardware/machine.h"
#include "pacing/realtime.h"
#include "window/canvas.h"
#include "window/compose.h"
#include "window/drivers.h"
#include "window/events.h"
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

class WindowBackend final : public RealTimeBackend {
 public:
  explicit WindowBackend(const BackendSetup& setup) : setup_(setup) {}
  // Opens the window; throws Error, saying why, when it cannot.
  void open();
  ~WindowBackend() override { close(); }

  void waitForKey(Machine& machine) override;

  // The display is gone: say so, tell the run how the player left the window, and end the
  // process without touching the display again.
  [[noreturn]] void displayLost(const char* what);

 private:
  void enableStats();
  void startVideo();
  WindowSize windowSize() const;
  void createWindow(WindowSize size);
  void setIcon();
  // The real-time hooks (pacing/realtime.h).
  Clock::time_point now() const override { return Clock::now(); }
  void sleepUntil(Machine& machine, Clock::time_point when) override { waitUntil(machine, when); }
  void takeInput(Machine& machine, bool slept) override;
  bool show(const Machine& machine, bool newScreen) override;
  void tellMoment(RunMoment moment, const RunFigures& figures) override {
    if (statsWanted_) writeStats(moment, figures);
  }
  bool holdsFinalScreen(int status) const override { return status == 1 && window_; }
  void holdFinalScreen(Machine& machine) override;
  void finish(Machine&) override { close(); }

  void waitUntil(Machine& machine, Clock::time_point when);
  void waitForEvents(Machine& machine, int timeoutMs);
  void handle(Machine& machine, const SDL_Event& event);
  void handleEvents(Machine& machine);
  // A key press, click or button that answers the key wait (or ends the held final screen).
  void answer(Machine& machine);
  void hotkey(Machine& machine, Hotkey hotkey);
  void resized(int width, int height);
  void addController(int device);
  void removeController(int instance);
  void tick();
  void draw();
  void toggleFullscreen();
  void fitWindow();
  void changeScaling();
  void screenshot(Machine& machine, bool asShown);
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

  Picture image_;
  bool haveImage_ = false;
  WindowCanvas canvas_;
  // The window as the player leaves it.
  bool fullscreen_ = false;
  int openedWidth_ = 0, openedHeight_ = 0;      // its size when it opened
  int windowedWidth_ = 0, windowedHeight_ = 0;  // its size when not fullscreen, last seen
  bool choiceTold_ = false;
  // Input.
  WindowInput input_;
  bool inKeyWait_ = false;              // events are being handled for the key wait
  bool holding_ = false;                // the final screen is held
  bool answered_ = false;               // the held final screen has been answered
  // The title's notice, and the pointer.
  std::optional<Clock::time_point> noticeUntil_;
  Clock::time_point lastMotion_;
  bool pointerShown_ = true;
  // Diagnostics (NAME_WINDOW_STATS).
  bool statsWanted_ = false;
};

[[noreturn]] void onDisplayLost(const char* what) {
  if (openWindow) openWindow->displayLost(what);
  // The window was closed already: nothing is left to tell.
  std::fprintf(stderr, "%s; the run ends\n", what);
  std::fflush(nullptr);
  _exit(2);
}

void WindowBackend::open() {
  enableStats();
  startVideo();
  canvas_.setScaling(setup_.window.scaling);
  createWindow(windowSize());
  if (statsWanted_) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_.get(), &w, &h);
    std::fprintf(stderr, "%s: stats: window %dx%d%s, scaling %s\n", setup_.programName.c_str(), w, h,
                 fullscreen_ ? " fullscreen" : "", std::string(scalingName(canvas_.scaling())).c_str());
  }
  startClock();
}

// NAME_WINDOW_STATS for the program `name`.
void WindowBackend::enableStats() {
  const char* statsSetting = std::getenv(environmentVariable(setup_.programName, "WINDOW_STATS").c_str());
  if (statsSetting && *statsSetting && std::string(statsSetting) != "0")
    statsWanted_ = true;
}

// SDL's video on the first of the drivers that starts (drivers.h).
void WindowBackend::startVideo() {
  // The program's own handlers (the application's start-up) deal with SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  turnComposeOff();
  const VideoEnvironment env = VideoEnvironment::current();
  std::vector<std::string> built;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) built.emplace_back(SDL_GetVideoDriver(i));
  VideoDrivers drivers;
  {
    const QuietWaylandLog quiet;
    drivers = chooseVideoDrivers(env, built, probeWaylandSeat);
  }
  if (!drivers.notice.empty()) std::fprintf(stderr, "%s: %s\n", setup_.programName.c_str(), drivers.notice.c_str());
  if (drivers.told) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.list().c_str(), SDL_HINT_OVERRIDE);
  armX11Watch(onDisplayLost);
  {
    const QuietWaylandLog quiet;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw Error(noVideoDriverStarted(env, drivers.tried, SDL_GetError()));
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
}

// The size asked for, or the default, within the desktop.
WindowSize WindowBackend::windowSize() const {
  WindowSize size{setup_.window.width, setup_.window.height};
  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  if (size.width <= 0 || size.height <= 0) return defaultWindowSize(usable.w, usable.h);
  const WindowSize fitted = fitWindowSize(size, usable.w, usable.h);
  if (!(fitted == size)) {
    // Centred, a larger window would begin above and left of the desktop.
    std::fprintf(stderr, "%s: a window of %dx%d does not fit the desktop's %dx%d: it opens at %dx%d\n",
                 setup_.programName.c_str(), size.width, size.height, usable.w, usable.h, fitted.width, fitted.height);
  }
  return fitted;
}

void WindowBackend::createWindow(WindowSize size) {
  fullscreen_ = setup_.window.fullscreen;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(setup_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                 size.height, flags));
  if (!window_) throw Error(std::string("cannot open a window (SDL: ") + SDL_GetError() + ")");
  x11_ = X11Connection(window_.get());
  openedWidth_ = windowedWidth_ = size.width;
  openedHeight_ = windowedHeight_ = size.height;
  SDL_SetWindowMinimumSize(window_.get(), kMinWindowWidth, kMinWindowHeight);
  setIcon();
  if (fullscreen_) fitWindow();
  SDL_StopTextInput();  // keys only; no input method
  lastMotion_ = Clock::now();
  if (fullscreen_) showPointer(false);
  draw();  // black until the first retrace
}

void WindowBackend::setIcon() {
  const Picture& icon = setup_.icon;
  if (icon.indexed() || !PictureView(icon).wellFormed()) return;
  // SDL copies the pixels; the surface only borrows them meanwhile.
  const std::unique_ptr<SDL_Surface, Release<SDL_FreeSurface>> surface(
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.pixels.data()), icon.width, icon.height, 24,
                                         icon.width * 3, SDL_PIXELFORMAT_RGB24));
  if (surface) SDL_SetWindowIcon(window_.get(), surface.get());
}

WindowChoice WindowBackend::choice() const {
  WindowChoice now;
  now.fullscreen = fullscreen_;
  if (windowedWidth_ != openedWidth_ || windowedHeight_ != openedHeight_) {
    now.width = windowedWidth_;
    now.height = windowedHeight_;
  }
  now.scaling = canvas_.scaling();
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
  controllers_.clear();
  canvas_.releaseSurfaces();
  window_.reset();
  sdl_.reset();
  if (openWindow == this) openWindow = nullptr;
}

void WindowBackend::takeInput(Machine& machine, bool slept) {
  // A sleep handled the events as they came. A program that runs on ahead of the clock does so
  // in a moment; one that keeps falling behind never sleeps, and its events are handled as they
  // come, every few milliseconds.
  if (!slept && Clock::now() - lastLook_ >= kBusyPumpInterval) handleEvents(machine);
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
      stats().slept();
      const int ready = ppoll(&connection, 1, &timeout, nullptr);
      lastLook_ = Clock::now();  // nothing came on the connection unless it woke the sleep
      if (ready != 0 || lastLook_ - lastPump_ >= kPumpInterval) handleEvents(machine);
      tick();
      continue;
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(when - now);
    if (remaining.count() < 2) {
      stats().slept();
      std::this_thread::sleep_until(when);  // SDL's timeouts are whole milliseconds
      return;
    }
    waitForEvents(machine, static_cast<int>(remaining.count() - 1));
  }
}

void WindowBackend::waitForEvents(Machine& machine, int timeoutMs) {
  SDL_Event event;
  stats().slept();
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
  using Kind = WindowRequest::Kind;
  const WindowRequest request = input_.read(event);
  switch (request.kind) {
    case Kind::nothing: break;
    case Kind::quit:
      // SDL's Wayland driver says only "quit" when the compositor has gone.
      if (waylandConnectionLost(window_.get())) onDisplayLost("the connection to the Wayland compositor was lost");
      Machine::requestQuit(0);
      break;
    case Kind::close: Machine::requestQuit(0); break;
    case Kind::resize: resized(request.width, request.height); break;
    case Kind::redraw:
      canvas_.invalidate();
      draw();
      break;
    case Kind::hotkey: hotkey(machine, request.hotkey); break;
    case Kind::key:
      if (holding_) {
        answered_ = true;
      } else {
        machine.pressKey(request.key);
        if (statsWanted_)
          std::fprintf(stderr, "%s: stats: key pressed at %.6f\n", setup_.programName.c_str(), unixSeconds());
      }
      break;
    case Kind::answer: answer(machine); break;
    case Kind::pointerMoved:
      lastMotion_ = Clock::now();
      if (!fullscreen_) showPointer(true);
      break;
    case Kind::controllerAdded: addController(request.which); break;
    case Kind::controllerRemoved: removeController(request.which); break;
  }
}

void WindowBackend::hotkey(Machine& machine, Hotkey hotkey) {
  switch (hotkey) {
    case Hotkey::fullscreen: toggleFullscreen(); break;
    case Hotkey::scaling: changeScaling(); break;
    case Hotkey::screenshot: screenshot(machine, false); break;
    case Hotkey::windowshot: screenshot(machine, true); break;
    case Hotkey::none: break;
  }
}

void WindowBackend::resized(int width, int height) {
  // The window's own size, as the player (or the window manager) made it.
  if (!fullscreen_ && width > 0 && height > 0) {
    windowedWidth_ = width;
    windowedHeight_ = height;
  }
  canvas_.invalidate();
  draw();
}

void WindowBackend::addController(int device) {
  if (SDL_GameController* controller = SDL_GameControllerOpen(device)) controllers_.emplace_back(controller);
}

void WindowBackend::removeController(int instance) {
  SDL_GameController* gone = SDL_GameControllerFromInstanceID(instance);
  const auto it =
      std::find_if(controllers_.begin(), controllers_.end(), [gone](const auto& open) { return open.get() == gone; });
  if (gone && it != controllers_.end()) controllers_.erase(it);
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
    const SDL_Surface* surface = canvas_.surface();
    if (surface && w > 0 && h > 0) {
      x = static_cast<int>(static_cast<long long>(x) * surface->w / w);
      y = static_cast<int>(static_cast<long long>(y) * surface->h / h);
    }
    const PictureRect& rect = canvas_.rect();
    if (x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height) showPointer(false);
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
  canvas_.invalidate();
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
  if (place.w > 0 && place.h > 0 && fitX11Window(window_.get(), place.x, place.y, place.w, place.h))
    canvas_.invalidate();
}

void WindowBackend::changeScaling() {
  canvas_.setScaling(nextScaling(canvas_.scaling()));
  draw();
  notice(std::string("scaling ") + std::string(scalingName(canvas_.scaling())));
}

void WindowBackend::screenshot(Machine& machine, bool asShown) {
  if (!setup_.screenshot) return;
  if (!asShown) {
    notice(setup_.screenshot(machine, nullptr));
    return;
  }
  const Picture shown = canvas_.shownPicture(window_.get(), haveImage_ ? &image_ : nullptr);
  notice(shown.width > 0 ? setup_.screenshot(machine, &shown) : "no screenshot: nothing on the screen yet");
}

bool WindowBackend::show(const Machine& machine, bool newScreen) {
  if (!newScreen) return false;  // the same picture as on screen
  renderScreenIndexed(machine, image_);
  haveImage_ = true;
  draw();
  return true;
}

void WindowBackend::draw() {
  if (window_ && canvas_.draw(window_.get(), haveImage_ ? &image_ : nullptr)) stats().frameDrawn();
}

void WindowBackend::waitForKey(Machine& machine) {
  // Returns after one event (or a short while), and the machine's getch asks again while the buffer
  // is empty; so a signal's quit is seen within kKeyWaitPollMs.
  inKeyWait_ = true;
  waitForEvents(machine, kKeyWaitPollMs);
  inKeyWait_ = false;
}

// A fatal error: its message is on the final screen, as the PC left it at the DOS prompt.
void WindowBackend::holdFinalScreen(Machine& machine) {
  holding_ = true;
  answered_ = false;
  while (!answered_ && !Machine::quitRequested()) waitForEvents(machine, kKeyWaitPollMs);
  holding_ = false;
}

}  // namespace

std::unique_ptr<Backend> create(const BackendSetup& setup) {
  auto backend = std::make_unique<WindowBackend>(setup);
  backend->open();
  return backend;
}

}  // namespace pc::window
