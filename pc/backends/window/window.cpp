// The window backend.
//
// Time: the retrace schedule (realtime/schedule.h) from the moment the window is up. A wait
// sleeps until its retrace's deadline (SDL_WaitEventTimeout, handling window events meanwhile,
// then a plain sleep for the last millisecond); a program that fell behind meets the first
// retrace after now. The monitor's own refresh plays no part: each
// retrace presents the screen as it stands then, without waiting for vsync.
//
// Drawing: the window's framebuffer surface (no GPU renderer: on the X11 driver SDL's native
// shared-memory framebuffer), redrawn only when the screen changed (screenInputs) or the window
// was exposed or resized, through PictureScaler into the 4:3 picture, with black bars around it.
//
// Keys: every key press goes into the BIOS buffer (keymap.h), except Alt+Enter and F11, which
// toggle fullscreen, and F12, which asks the run for a screenshot (BackendSetup::screenshot).
// Events are handled at every retrace wait and in the key wait, so a key typed during a scene
// waits in the buffer for the program's next key read.
//
// Quitting: closing the window asks the machine to quit with status 0; a signal does so through
// Machine::requestQuit. Every wait returns promptly once a quit is asked for, and the machine
// ends the process at its next check.
//
// Diagnostics: with NAME_WINDOW_STATS=1 in the environment (NAME the program's name in capitals)
// the backend writes a few lines
// to standard error: when the first frame was on screen, when the key wait began, and at the
// end how many retraces passed, how many the program waited for and how many frames were drawn.
#include "window/window.h"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "display/scaler.h"
#include "display/screen.h"
#include "hardware/machine.h"
#include "realtime/schedule.h"
#include "window/keymap.h"
#include "window/x11watch.h"

namespace pc::window {

namespace {

using Clock = std::chrono::steady_clock;

// How long the key wait sleeps at most before it looks at the quit flag again.
constexpr int kKeyWaitPollMs = 20;

// The setup of the one window backend, for the X error handlers (x11watch.h), which get no
// pointer of ours.
const BackendSetup* lostDisplaySetup = nullptr;

// The display is gone: say so, and end the run without touching it again.
[[noreturn]] void displayLost(const char* what) {
  std::fprintf(stderr, "%s: %s; the run ends\n", lostDisplaySetup->programName.c_str(), what);
  if (lostDisplaySetup->endNow) lostDisplaySetup->endNow(2);
  std::fflush(nullptr);
  _exit(2);
}

double unixSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class WindowBackend final : public Backend {
 public:
  explicit WindowBackend(const BackendSetup& setup) : setup_(setup) {}
  bool open(std::string& error);
  ~WindowBackend() override { close(); }

  std::uint64_t waitForRetrace(Machine& machine, std::uint64_t retrace) override;
  void present(const Machine& machine) override;
  void waitForKey(Machine& machine) override;
  void shutdown(Machine&) override { close(); }

 private:
  void waitUntil(Machine& machine, Clock::time_point when);
  void handle(Machine& machine, const SDL_Event& event);
  void handleEvents(Machine& machine);
  void draw();
  void toggleFullscreen();
  void close();

  BackendSetup setup_;
  SDL_Window* window_ = nullptr;
  bool sdlStarted_ = false;
  RetraceSchedule schedule_;
  ScreenWatch screen_;
  RgbImage image_;
  PictureScaler scaler_{Scaling::Nearest};
  SDL_Surface* surface_ = nullptr;  // the window's framebuffer as last drawn (not owned)
  SDL_Surface* convert_ = nullptr;  // a 32-bit picture for a framebuffer of another depth
  bool layoutDirty_ = true;         // the whole window must be drawn anew (bars included)
  bool haveImage_ = false;
  // Diagnostics.
  bool stats_ = false;
  bool firstFrameShown_ = false;
  std::uint64_t keyWaitsTold_ = 0;
  std::uint64_t framesDrawn_ = 0, lastRetrace_ = 0;
};

// NAME_WINDOW_STATS for the program `name`.
std::string statsVariable(const std::string& name) {
  std::string variable;
  for (const char c : name)
    variable += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : (c == '-' ? '_' : c);
  return variable + "_WINDOW_STATS";
}

bool WindowBackend::open(std::string& error) {
  const char* statsSetting = std::getenv(statsVariable(setup_.programName).c_str());
  stats_ = statsSetting && *statsSetting && std::string(statsSetting) != "0";
  // The program's own handlers (the application's start-up) deal with SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only drivers that show something to someone: SDL would otherwise fall back to its
  // offscreen driver when there is no display and play the opening where nobody sees it. An
  // explicit SDL_VIDEODRIVER (e.g. "dummy" for tests) is left as it is.
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if (!chosen || !*chosen) {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string name = SDL_GetVideoDriver(i);
      if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
      // libwayland complains on standard error when it has nowhere to look for a compositor.
      if (name == "wayland" && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("XDG_RUNTIME_DIR")) continue;
      drivers += (drivers.empty() ? "" : ",") + name;
    }
    if (drivers.empty()) {
      error = "cannot open a window (SDL has no video driver for a display)";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const bool noDisplay = !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY");
    error = std::string("cannot open a window") + (noDisplay ? ": no display found" : "") + " (SDL: " + SDL_GetError() +
            ")";
    return false;
  }
  sdlStarted_ = true;
  lostDisplaySetup = &setup_;
  watchX11Display(displayLost);
  // X11 draws a window surface through shared memory at little cost; SDL would otherwise put it
  // through an OpenGL texture, which on a software rasteriser costs far more. Other drivers have
  // no native surface and keep SDL's choice.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::string(driver) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const WindowSize size = defaultWindowSize(usable.w, usable.h);
  window_ = SDL_CreateWindow(setup_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                             size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = std::string("cannot open a window (SDL: ") + SDL_GetError() + ")";
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 160, 120);
  SDL_StopTextInput();  // keys only; no input method
  draw();               // black until the first retrace
  schedule_.restart(Clock::now());
  return true;
}

void WindowBackend::close() {
  if (stats_ && sdlStarted_) {
    const double seconds = std::chrono::duration<double>(Clock::now() - schedule_.start()).count();
    std::fprintf(stderr,
                 "%s: stats: %llu retraces in %.3f s (%.3f s at 70.086 Hz), %llu waits met "
                 "a later retrace, %llu frames drawn\n",
                 setup_.programName.c_str(), static_cast<unsigned long long>(lastRetrace_), seconds,
                 static_cast<double>(lastRetrace_) / kRetraceHz, static_cast<unsigned long long>(schedule_.lateWaits()),
                 static_cast<unsigned long long>(framesDrawn_));
  }
  if (convert_) SDL_FreeSurface(convert_);
  convert_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (sdlStarted_) SDL_Quit();
  sdlStarted_ = false;
}

std::uint64_t WindowBackend::waitForRetrace(Machine& machine, std::uint64_t retrace) {
  const RetraceSchedule::Wait wait = schedule_.next(retrace, Clock::now());
  waitUntil(machine, wait.deadline);
  lastRetrace_ = wait.retrace;
  return wait.retrace;
}

void WindowBackend::waitUntil(Machine& machine, Clock::time_point when) {
  handleEvents(machine);
  while (!machine.quitRequested()) {
    const Clock::time_point now = Clock::now();
    if (now >= when) return;
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(when - now);
    if (remaining.count() < 2) {
      std::this_thread::sleep_until(when);  // SDL's timeouts are whole milliseconds
      return;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(remaining.count() - 1))) {
      handle(machine, event);
      handleEvents(machine);
    }
  }
}

void WindowBackend::handleEvents(Machine& machine) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(machine, event);
}

void WindowBackend::handle(Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: Machine::requestQuit(0); break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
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
      const bool altEnter = (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
      if (altEnter || key.sym == SDLK_F11) {
        if (!event.key.repeat) toggleFullscreen();
        break;
      }
      if (key.sym == SDLK_F12) {
        if (!event.key.repeat && setup_.screenshot) setup_.screenshot(machine);
        break;
      }
      if (const auto word = biosKeyWord(key.scancode, key.sym, key.mod)) machine.pressKey(*word);
      break;
    }
    default: break;
  }
}

void WindowBackend::toggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  layoutDirty_ = true;
  draw();
}

void WindowBackend::present(const Machine& machine) {
  if (!screen_.changed(machine)) return;  // the same picture as on screen
  renderScreen(machine, image_);
  haveImage_ = true;
  draw();
  if (stats_ && !firstFrameShown_) {
    std::fprintf(stderr, "%s: stats: first frame on screen at %.6f\n", setup_.programName.c_str(), unixSeconds());
    firstFrameShown_ = true;
  }
}

void WindowBackend::draw() {
  if (!window_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;  // e.g. minimised; drawn again when shown
  const PictureRect rect = fitPicture(surface->w, surface->h);
  const bool full = layoutDirty_ || surface != surface_;
  surface_ = surface;
  layoutDirty_ = false;
  if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  PictureRect band{};
  if (haveImage_ && surface->format->BytesPerPixel == 4) {
    const SDL_PixelFormat& f = *surface->format;
    const PixelLayout layout{f.Rshift, f.Gshift, f.Bshift, f.Amask};
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    band = scaler_.draw(image_, layout, static_cast<std::uint8_t*>(surface->pixels), surface->pitch, rect, full);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else if (haveImage_) {
    // Another depth: scale into a 32-bit picture, then let SDL convert the changed rows.
    bool fresh = false;
    if (!convert_ || convert_->w != rect.width || convert_->h != rect.height) {
      if (convert_) SDL_FreeSurface(convert_);
      convert_ = SDL_CreateRGBSurfaceWithFormat(0, rect.width, rect.height, 32, SDL_PIXELFORMAT_XRGB8888);
      fresh = true;
    }
    if (convert_) {
      const PictureRect local =
          scaler_.draw(image_, PixelLayout{16, 8, 0, 0}, static_cast<std::uint8_t*>(convert_->pixels), convert_->pitch,
                       {0, 0, rect.width, rect.height}, full || fresh);
      if (local.height > 0) {
        SDL_Rect from{0, local.y, rect.width, local.height};
        SDL_Rect to{rect.x, rect.y + local.y, rect.width, local.height};
        SDL_BlitSurface(convert_, &from, surface, &to);
        band = {rect.x, rect.y + local.y, rect.width, local.height};
      }
    }
  }
  if (full) {
    SDL_UpdateWindowSurface(window_);
  } else if (band.height > 0) {
    const SDL_Rect changed{band.x, band.y, band.width, band.height};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
  if (full || band.height > 0) ++framesDrawn_;
}

void WindowBackend::waitForKey(Machine& machine) {
  if (stats_ && machine.counters().keyWaits != keyWaitsTold_) {
    keyWaitsTold_ = machine.counters().keyWaits;
    std::fprintf(stderr, "%s: stats: key wait at %.6f\n", setup_.programName.c_str(), unixSeconds());
  }
  // Returns after one event (or a short while), and the machine's getch asks again while the buffer
  // is empty; so a signal's quit is seen within kKeyWaitPollMs.
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, kKeyWaitPollMs)) {
    handle(machine, event);
    handleEvents(machine);
  }
}

}  // namespace

std::unique_ptr<Backend> create(const BackendSetup& setup, std::string& error) {
  auto backend = std::make_unique<WindowBackend>(setup);
  if (!backend->open(error)) return nullptr;
  return backend;
}

}  // namespace pc::window
