// The web backend.
//
// Time: a real-time backend (pacing/realtime.h: the pacing's order) on the page's clock,
// performance.now() paused while the tab is hidden (a hidden tab's timers are throttled to about
// one a second; without the pause the run would jump when it shows again): a wait for a retrace
// whose screen is the one on the canvas returns at once, and the program runs on to the next
// retrace whose screen differs. That wait sleeps to its retrace's deadline with emscripten's
// asynchronous sleep (Asyncify): the program's stack is put aside and the browser runs until the
// timer fires. Before the program reads a key and at its end the backend sleeps until the clock
// catches up with the program. A program that fell behind meets the first retrace after now. The
// display's own refresh (requestAnimationFrame) plays no part: it would pace the clock at the
// display's rate.
//
// Drawing: at a retrace the screen is drawn only when the machine found it new, as one
// putImageData of the rows of the rendered screen that changed onto a canvas the size of the
// mode (320x200 or 720x400); the page scales the canvas into its 4:3 box. The screen is rendered
// as colour indices, and only the rows whose indices or colours changed are made into RGBA,
// which the page puts from the program's memory as it stands. In the crt way (the page's ?scaling=crt, F10)
// the screen is drawn instead by the scaler (display/scaler.h) at the box's size in device
// pixels, only the rows that changed; a new size or way redraws it whole. When the run ends the
// screen as it stands is drawn once more, so the page shows the last mode set and what was
// written there.
//
// Keys: the page queues key presses (KeyboardEvent.code, the layout's letter, the modifiers);
// every retrace wait and the key wait turn them into BIOS words (hardware/keymap.h), auto-repeats
// included, as the window does. A tap or click on the canvas answers the key wait (as Enter). The
// key wait sleeps until the next input event calls it back, so nothing runs while nothing
// happens.
//
// Words: each line the program reads as text (the story) is given to the page as the next new
// screen shows (web/spoken.h), once, blank ones left out; the page puts it in a live region for
// screen readers.
//
// The page hears of the run's moments (library.js, qv_report): its start, the first frame, the
// key wait, the machine's shutdown, each with the frames drawn and the sleeps so far, as
// RunStats (pacing/runstats.h) counts them;
// window.pcPage shows them.
#include "web/web.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/dirtyrows.h"
#include "display/palettewatch.h"
#include "display/scaler.h"
#include "display/screen.h"
#include "hardware/keymap.h"
#include "hardware/machine.h"
#include "hardware/screenwatch.h"
#include "pacing/realtime.h"
#include "web/keycodes.h"
#include "web/spoken.h"

extern "C" {
double qv_clock_ms();
void qv_sleep_until(double deadline);
void qv_wait_input();
int qv_next_input(char* code, int codeSize, int* letter, int* mods);
int qv_view(int* width, int* height);
void qv_present(const std::uint8_t* pixels, int width, int height, int top, int rows);
void qv_read_aloud(const char* text);
void qv_report(const char* what, double waits, double retrace, double late, double drawn, double lateMs,
               double sleeps);
}

namespace pc::web {

namespace {

using Clock = RetraceSchedule::Clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

enum InputKind { kNoInput = 0, kKeyInput = 1, kTapInput = 2 };

// The canvas's pixels: little-endian RGBA words, as WebAssembly stores them (the bytes red,
// green, blue, 255).
constexpr PixelLayout kRgba{0, 8, 16, 0xFF000000u};

// The page's clock as the schedule's time points.
Clock::time_point pageNow() {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(Milliseconds(qv_clock_ms())));
}
double pageMs(Clock::time_point when) { return Milliseconds(when.time_since_epoch()).count(); }

class WebBackend final : public RealTimeBackend {
 public:
  WebBackend() { startClock(); }

  void textRead(Machine& machine, std::string_view text) override {
    spoken_.read(text, machine.counters().modeSets, machine.drawnCodes());
  }

  void waitForKey(Machine& machine) override {
    // Machine::getch asks again while the buffer stays empty (Shift alone, say).
    if (!moveInput(machine, true)) {
      qv_wait_input();
      if (viewChanged()) draw(machine);
      moveInput(machine, true);
    }
  }

 private:
  Clock::time_point now() const override { return pageNow(); }

  void sleepUntil(Machine&, Clock::time_point deadline) override {
    qv_sleep_until(pageMs(deadline));
    stats().slept(qv_clock_ms() - pageMs(deadline));
  }

  void takeInput(Machine& machine, bool) override { moveInput(machine, false); }

  bool show(const Machine& machine, bool newScreen) override {
    const bool drawn = newScreen || viewChanged();
    if (drawn) draw(machine);
    if (newScreen) {
      if (const auto words = spoken_.shown(machine.counters().modeSets)) qv_read_aloud(words->c_str());
    }
    return drawn;
  }

  void tellMoment(RunMoment moment, const RunFigures& f) override {
    qv_report(std::string(runMomentName(moment)).c_str(), static_cast<double>(f.waits), static_cast<double>(f.retrace),
              static_cast<double>(f.lateWaits), static_cast<double>(f.framesDrawn), f.lateMs,
              static_cast<double>(f.sleeps));
  }

  // When the run ends the screen as it stands is drawn once more.
  bool showsLastScreen() const override { return true; }

  // Asks the page for its way and size; true when they differ from the last drawing's.
  bool viewChanged() {
    int width = 0, height = 0;
    const bool crt = qv_view(&width, &height) != 0 && width > 0 && height > 0;
    const View view{crt, crt ? width : 0, crt ? height : 0};
    if (view == view_) return false;
    view_ = view;
    return true;
  }

  void draw(const Machine& machine) {
    renderScreenIndexed(machine, image_);
    if (view_.crt) {
      drawCrt();
    } else {
      drawSharp();
    }
    stats().frameDrawn();
  }

  // The picture at the box's size, in the crt way: little-endian RGBA words.
  void drawCrt() {
    const std::size_t pixels = static_cast<std::size_t>(view_.width) * view_.height;
    const bool resized = crtPixels_.size() != pixels * 4;
    if (resized) crtPixels_.assign(pixels * 4, 0);
    const PictureRect rect = fitPicture(view_.width, view_.height);
    if (resized) {
      for (std::size_t i = 0; i < pixels; ++i) crtPixels_[i * 4 + 3] = 255;
    }
    const PictureRect band = crt_.draw(image_, kRgba, crtPixels_.data(), view_.width * 4, rect, resized || !crtDrawn_);
    const bool whole = resized || !crtDrawn_;
    crtDrawn_ = true;
    sharpDrawn_ = false;
    if (whole) {
      qv_present(crtPixels_.data(), view_.width, view_.height, 0, view_.height);
    } else if (band.height > 0) {
      qv_present(crtPixels_.data(), view_.width, view_.height, band.y, band.height);
    }
  }

  // The picture at the mode's size, which the page scales: RGBA, only the rows that changed put
  // on the canvas (the browser then composites only them again). A row is made again only when
  // its colour indices differ from the ones drawn last or it shows a colour the palette changed.
  void drawSharp() {
    const int width = image_.width, height = image_.height;
    const bool whole = !sharpDrawn_ || width != shown_.width || height != shown_.height;
    palette_.take(image_, kRgba);
    rgba_.resize(static_cast<std::size_t>(width) * height * 4);
    DirtyRows dirty;
    for (int y = 0; y < height; ++y) {
      const std::size_t from = static_cast<std::size_t>(y) * width;
      const std::uint8_t* row = &image_.pixels[from];
      if (!whole && sameBytes(row, &shown_.pixels[from], width) && palette_.keeps(row, width)) continue;
      std::uint8_t* out = &rgba_[from * 4];
      for (int x = 0; x < width; ++x) std::memcpy(out + x * 4, &palette_.colours()[row[x]], 4);
      dirty.add(y);
    }
    std::swap(image_, shown_);
    crtDrawn_ = false;
    sharpDrawn_ = true;
    if (const RowBand band = dirty.band(); band.rows > 0) qv_present(rgba_.data(), width, height, band.top, band.rows);
  }

  // Moves the queued input events into the BIOS buffer (taps only in the key wait); true when a
  // key went in.
  static bool moveInput(Machine& machine, bool keyWait) {
    bool pressed = false;
    char code[32];
    int letter = 0, mods = 0;
    while (const int kind = qv_next_input(code, sizeof code, &letter, &mods)) {
      if (kind == kTapInput) {
        if (keyWait) pressed = machine.pressKey(kEnterKey) || pressed;
        continue;
      }
      const auto word = biosKeyWord(usageOfCode(code), static_cast<char>(letter), static_cast<unsigned>(mods));
      if (word) pressed = machine.pressKey(*word) || pressed;
    }
    return pressed;
  }

  SpokenLines spoken_;
  struct View {
    bool crt = false;
    int width = 0, height = 0;
    bool operator==(const View&) const = default;
  };
  Picture image_;  // indexed
  Picture shown_;  // the picture rgba_ holds, as the canvas shows it in the sharp way
  PaletteWatch palette_;  // shown_'s palette, as rgba_'s words
  std::vector<std::uint8_t> rgba_;
  View view_;
  PictureScaler crt_{Scaling::Crt};
  std::vector<std::uint8_t> crtPixels_;
  bool crtDrawn_ = false;  // crtPixels_ holds the scaler's last picture
  bool sharpDrawn_ = false;  // shown_ and rgba_ hold the last picture drawn in the sharp way
};

}  // namespace

std::unique_ptr<Backend> create(const BackendSetup&) { return std::make_unique<WebBackend>(); }

}  // namespace pc::web
