// The web backend.
//
// Time: retrace n begins at epoch + n / 70.086 s on the page's clock (performance.now(), paused
// while the tab is hidden, so that a hidden tab's throttled timers do not make the run jump). A
// wait sleeps to its deadline with emscripten's asynchronous sleep (Asyncify): the program's
// stack is put aside and the browser runs until the timer fires. A program that fell behind
// meets the first retrace after now. The display's own refresh (requestAnimationFrame) plays no
// part: it would pace the clock at the display's rate.
//
// Drawing: at a retrace the screen is drawn only when it changed (screenInputs), as one
// putImageData of the rendered screen onto a canvas the size of the mode (320x200 or 720x400);
// the page scales the canvas into its 4:3 box. When the run ends the screen as it stands is
// drawn once more, so the page shows the last mode set and what was written there.
//
// Keys: the page queues key presses (KeyboardEvent.code, the layout's letter, the modifiers);
// every retrace wait and the key wait turn them into BIOS words (pc/keymap.h), auto-repeats
// included, as the window does. A tap or click on the canvas answers the key wait (as Enter);
// the key wait sleeps on a promise that the next input event resolves, so nothing runs while
// nothing happens.
#include "pc/web/webbackend.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "pc/keymap.h"
#include "pc/screen.h"
#include "pc/web/keycodes.h"

extern "C" {
double qv_clock_ms();
void qv_sleep_until(double deadline);
void qv_wait_input();
int qv_next_input(char* code, int codeSize, int* letter, int* mods);
void qv_present(const std::uint8_t* pixels, int width, int height);
void qv_report(const char* what, double waits, double retrace, double late, double drawn,
               double lateMs);
}

namespace pc::web {

namespace {

constexpr std::uint16_t kEnterWord = 0x1C0D;

class WebBackend final : public Backend {
 public:
  WebBackend() : epoch_(qv_clock_ms()) { qv_report("start", 0, 0, 0, 0, 0); }

  std::uint64_t waitForRetrace(std::uint64_t retrace) override {
    const double now = qv_clock_ms();
    if (deadline(retrace) < now) {
      // Fell behind: the first retrace that begins after now.
      const auto next = static_cast<std::uint64_t>(std::floor((now - epoch_) * kRetraceHz / 1000)) + 1;
      if (next > retrace) {
        retrace = next;
        ++lateWaits_;
      }
    }
    qv_sleep_until(deadline(retrace));
    lateMs_ += qv_clock_ms() - deadline(retrace);
    takeInput(Machine::get(), false);
    return retrace;
  }

  void present(const Machine& machine) override {
    screenInputs(machine, inputs_);
    if (haveImage_ && inputs_ == shownInputs_) return;  // the same picture as on the canvas
    shownInputs_.swap(inputs_);
    haveImage_ = true;
    draw(machine);
  }

  void waitForKey(Machine& machine) override {
    if (machine.counters().keyWaits != keyWaitsTold_) {
      keyWaitsTold_ = machine.counters().keyWaits;
      report("key-wait", machine);
    }
    // Machine::getch asks again while the buffer is empty (Shift alone, say).
    if (!takeInput(machine, true)) {
      qv_wait_input();
      takeInput(machine, true);
    }
  }

  void shutdown() override {
    const Machine& machine = Machine::get();
    screenInputs(machine, inputs_);
    if (!haveImage_ || inputs_ != shownInputs_) {
      shownInputs_.swap(inputs_);
      haveImage_ = true;
      draw(machine);
    }
    report("finish", machine);
  }

 private:
  double deadline(std::uint64_t retrace) const {
    return epoch_ + static_cast<double>(retrace) * 1000 / kRetraceHz;
  }

  void draw(const Machine& machine) {
    renderScreen(machine, image_);
    const std::size_t pixels = static_cast<std::size_t>(image_.width) * image_.height;
    rgba_.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
      rgba_[i * 4] = image_.rgb[i * 3];
      rgba_[i * 4 + 1] = image_.rgb[i * 3 + 1];
      rgba_[i * 4 + 2] = image_.rgb[i * 3 + 2];
      rgba_[i * 4 + 3] = 255;
    }
    qv_present(rgba_.data(), image_.width, image_.height);
    ++framesDrawn_;
    if (framesDrawn_ == 1) report("first-frame", machine);
  }

  // Moves the queued input events into the BIOS buffer (taps only in the key wait); true when
  // a key went in.
  bool takeInput(Machine& machine, bool keyWait) {
    bool pressed = false;
    char code[32];
    int letter = 0, mods = 0;
    while (const int kind = qv_next_input(code, sizeof code, &letter, &mods)) {
      if (kind == 2) {
        if (keyWait) pressed = machine.pressKey(kEnterWord) || pressed;
        continue;
      }
      const auto word = biosKeyWord(usageOfCode(code), static_cast<char>(letter),
                                    static_cast<unsigned>(mods));
      if (word) pressed = machine.pressKey(*word) || pressed;
    }
    return pressed;
  }

  void report(const char* what, const Machine& machine) {
    qv_report(what, static_cast<double>(machine.counters().retraces),
              static_cast<double>(machine.retraceNumber()), static_cast<double>(lateWaits_),
              static_cast<double>(framesDrawn_), lateMs_);
  }

  double epoch_;
  double lateMs_ = 0;  // how late the waits woke, in all
  std::vector<std::uint8_t> shownInputs_, inputs_, rgba_;
  RgbImage image_;
  bool haveImage_ = false;
  std::uint64_t keyWaitsTold_ = 0, framesDrawn_ = 0, lateWaits_ = 0;
};

}  // namespace

std::unique_ptr<Backend> createWebBackend() { return std::make_unique<WebBackend>(); }

}  // namespace pc::web
