// The emulated PC: frame memory, the palette DAC, the retrace clock, the video BIOS mode set,
// the text console and the keyboard, behind the services of dos/dos.h.
//
// One machine exists per process (the game code reaches it through plain functions). It does
// nothing until it is powered on with a backend (hardware/backend.h), which decides how time
// passes and where the screen goes: the headless one runs on a virtual clock on which every
// retrace comes at once, the window one on the real 70.086 Hz clock. Observers see every retrace
// start and the key wait; they record frames without changing the run. At each retrace the
// machine decides once whether the screen is new (hardware/screenwatch.h) and tells the backend
// and every observer, so that only a new screen is drawn or recorded.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "hardware/backend.h"
#include "hardware/keyboard.h"
#include "hardware/screenwatch.h"
#include "hardware/textconsole.h"
#include "hardware/vga.h"

namespace pc {

inline constexpr double kRetraceHz = 70.086;  // the VGA's vertical rate in modes 03h and 13h
inline constexpr std::uint32_t kFrameAddress = 0xA0000;
inline constexpr std::uint32_t kFrameWindowSize = 0x10000;  // 64 KiB, of which 64,000 shown
inline constexpr std::uint32_t kFrameVisible = 320 * 200;
inline constexpr std::uint32_t kTextAddress = 0xB8000;
inline constexpr std::uint32_t kTextWindowSize = 0x8000;
inline constexpr std::uint8_t kModeText = 0x03;
inline constexpr std::uint8_t kModeGraphics = 0x13;

class Machine;

// Sees the run without changing it.
class Observer {
 public:
  virtual ~Observer() = default;
  // A retrace began; the machine holds the frame memory and DAC as they stand at that moment.
  // `newScreen`: whether the screen differs from the one at the retrace before (true too when a
  // key wait since found a new screen), the answer the backend is given.
  virtual void retrace(const Machine& machine, bool newScreen) = 0;
  // The program waits for a key that is not yet in the buffer; `newScreen`: whether the screen
  // as the wait finds it differs from the one at the last retrace or key wait.
  virtual void keyWait(const Machine& /*machine*/, bool /*newScreen*/) {}
  // The program has read `text` from a file opened for DOS text reading: the DOS services hand a
  // reader one line at a time, so this is a line as the program takes it up, its line feed
  // included (the last line may have none; one longer than a stream's buffer comes in pieces).
  virtual void textRead(const Machine& /*machine*/, std::string_view /*text*/) {}
  // The program asks the BIOS for mode `mode`; the machine still holds the screen as it stood.
  virtual void modeSet(const Machine& /*machine*/, std::uint8_t /*mode*/) {}
  // The run ends (normally or by exit()); flush what is kept.
  virtual void finish(const Machine& /*machine*/) {}
};

struct Counters {
  std::uint64_t retraces = 0;  // retrace starts that a wait of the program returned at
  std::uint64_t modeSets = 0;  // video BIOS mode sets
  std::uint64_t keyReads = 0;  // getch calls answered
  std::uint64_t keyWaits = 0;  // getch calls that found the buffer empty
};

// Whether text of each character code is drawn (Machine::drawnCodes).
using DrawnCodes = std::array<bool, 256>;

class Machine {
 public:
  // The one machine of the process, built (not powered on) at its first use.
  static Machine& get();

  // Makes the end of the process shut the machine down (its step, hardware/exitsteps.h, set and
  // the steps' exit handler registered; powerOn does it). Registered when the run has begun, not
  // when the machine is built before main: what the run handed the backend (the program's
  // description, its settings) was made before and is destroyed only after the shutdown, and the
  // machine itself after that.
  static void shutDownAtExit();
  // Power on with `backend`: memory cleared, mode 03h with its palette, counters at zero,
  // keyboard empty, retrace clock at its start. Observers are dropped.
  void powerOn(std::unique_ptr<Backend> backend);
  // Ends the run that ended with `status`: observers finish, the backend is told of the end
  // (Backend::programEnded) and shuts down. Safe to call more than once. It is called on exit()
  // too, with exit()'s status, so a program may end anywhere.
  void shutdown(int status = 0);
  // Ends the process at once with `status`, for a backend that has lost its display: observers
  // finish (a recording is completed) unless the run has already ended, standard streams are
  // flushed, and nothing else runs (no atexit handler, no backend shutdown), so that nothing
  // touches the display again.
  [[noreturn]] void endNow(int status);
  void addObserver(std::shared_ptr<Observer> observer);

  // Ports.
  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);
  // Linear memory: nullptr outside the mapped windows.
  void* linear(std::uint32_t address);
  // Video BIOS.
  void setMode(std::uint8_t mode);
  // Files: the DOS services tell the machine of each line the program reads as text, and the
  // machine tells its observers and its backend (nothing before the run is powered on).
  void textRead(std::string_view text);
  // The character codes the program's text routines draw (dos/dos.h's dosdrawncodes), for a
  // reader of that text: every one from power-on until the program says.
  void setDrawnCodes(const DrawnCodes& codes) { drawnCodes_ = codes; }
  const DrawnCodes& drawnCodes() const { return drawnCodes_; }
  // Console: standard output, and the teletype.
  void consoleWrite(std::string_view text);
  // Keyboard: getch's view, and the backend's.
  int getch();
  bool pressKey(std::uint16_t scanAndChar) { return keys_.push(scanAndChar); }

  // Ends the process from any thread or signal handler at the next wait (the machine checks
  // at every retrace and key wait).
  static void requestQuit(int status);
  static bool quitRequested();
  // The status a quit was asked for with; -1 when none was.
  static int requestedQuitStatus();

  std::uint8_t mode() const { return mode_; }
  std::span<const std::uint8_t> frame() const { return {frame_.data(), kFrameVisible}; }
  const Dac& dac() const { return dac_; }
  const TextConsole& text() const { return console_; }
  // Text colour 0-15 to DAC entry, as the attribute controller maps it.
  const std::array<std::uint8_t, 16>& textColourMap() const { return textColours_; }
  const Counters& counters() const { return counters_; }
  // The retrace that began last (0 before the first); beside `counters().retraces` it shows
  // retraces that passed while the program was busy.
  std::uint64_t retraceNumber() const { return retraceNumber_; }

 private:
  Machine();
  enum class Phase { Retrace, Display, DisplaySeen, DisplaySeenTwice };
  std::uint8_t inputStatus();
  Backend& poweredBackend();
  void exitIfQuitRequested();
  // Whether the screen as retrace `retrace` shows it is new, looked at only when someone is told:
  // the backend that shows it, or an observer.
  bool lookAtScreen(std::uint64_t retrace);
  // The tests' choice of how the watch compares (tests/support.h).
  friend struct ScreenCompareChoice;

  std::array<std::uint8_t, kFrameWindowSize> frame_{};
  std::array<std::uint8_t, kTextWindowSize> textMemory_{};
  TextConsole console_{textMemory_};
  Dac dac_;
  std::array<std::uint8_t, 16> textColours_{};
  KeyboardBuffer keys_;
  int pendingScanCode_ = -1;
  std::uint8_t mode_ = kModeText;
  Phase phase_ = Phase::Display;
  std::uint64_t retraceNumber_ = 0;
  Counters counters_;
  std::unique_ptr<Backend> backend_;
  bool backendShows_ = false;  // Backend::showsScreen
  // The one look for a new screen, and whether a key wait's look since the last retrace found
  // one (which the backend has not been shown).
  ScreenWatch screen_;
  bool keyWaitFoundNew_ = false;
  std::vector<std::shared_ptr<Observer>> observers_;
  DrawnCodes drawnCodes_{};
  bool running_ = false;
};

}  // namespace pc
