// The recorders fed a random screen: the input is a little program for the machine (mode sets,
// bytes into the frame window or the text memory, port writes to the DAC and the attribute
// controller, console text, retraces and key waits), played with a GIF recorder and a frame
// recorder (a GIF and PNGs into a private folder) watching, as --gif and --frames
// watch a run. Every retrace and key wait makes them render, compare, encode and write.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "hardware/machine.h"
#include "headless/headless.h"
#include "frames/frames.h"
#include "gif/gif.h"

namespace {

// Bytes read off the input, 0 past its end.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
};

constexpr int kMostWaits = 8;  // a few frames a run keep the runs fast
constexpr std::uint16_t kPorts[] = {0x3C0, 0x3C7, 0x3C8, 0x3C9, 0x3D4, 0x3D5, 0x3DA, 0x60};

[[noreturn]] void fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = fuzzing::setUpDataDir();
  static const std::filesystem::path frames = folder / "frames";
  static const std::filesystem::path gif = folder / "run.gif";
  // The console's text goes to standard output: into a file of the private folder for the run,
  // emptied at each.
  static const int console =
      ::open((folder / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  static const int standardOutput = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (console < 0 || standardOutput < 0 || ::ftruncate(console, 0) != 0 || ::lseek(console, 0, SEEK_SET) != 0 ||
      ::dup2(console, 1) != 1)
    fail();
  pc::Machine& machine = pc::Machine::get();
  machine.powerOn(std::make_unique<pc::HeadlessBackend>());
  bool failed = false;
  const auto onError = [&failed](const std::string&) { failed = true; };
  machine.addObserver(std::make_shared<pc::FrameRecorder>(frames, onError));
  machine.addObserver(std::make_shared<pc::GifRecorder>(gif, onError));

  Input in{data, size};
  int waits = 0;
  while (in.more() && waits < kMostWaits) {
    switch (in.byte() % 7) {
      case 0: machine.setMode(in.byte() & 1 ? pc::kModeGraphics : pc::kModeText); break;
      case 1: {  // a run of bytes into the memory of the mode
        const bool graphics = machine.mode() == pc::kModeGraphics;
        const std::uint32_t window = graphics ? pc::kFrameWindowSize : pc::kTextWindowSize;
        const std::uint32_t base = graphics ? pc::kFrameAddress : pc::kTextAddress;
        std::uint32_t offset = in.word() % window;
        const std::uint8_t value = in.byte();
        for (int count = in.byte(); count > 0 && offset < window; --count, ++offset)
          *static_cast<std::uint8_t*>(machine.linear(base + offset)) = static_cast<std::uint8_t>(value + count);
        break;
      }
      case 2: {
        const std::uint16_t port = kPorts[in.byte() % std::size(kPorts)];
        machine.out(port, in.byte());
        break;
      }
      case 3: {  // console text, up to 32 bytes
        char text[32];
        const std::size_t length = in.byte() % sizeof text;
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(in.byte());
        machine.consoleWrite(std::string_view(text, length));
        break;
      }
      case 4:
      case 5:  // a retrace, waited for as the game waits: out of one, into the next
        while ((machine.in(0x3DA) & 0x08) != 0) {
        }
        while ((machine.in(0x3DA) & 0x08) == 0) {
        }
        ++waits;
        break;
      case 6:
        machine.getch();  // headless: Enter at once, after the key wait
        ++waits;
        break;
    }
  }
  machine.shutdown();
  if (::dup2(standardOutput, 1) != 1) fail();
  if (failed) fail();  // nothing here should make a recorder fail
  return 0;
}
