// Helpers shared by the tests: a fresh headless machine, and the real program run as a process.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dos/datadir.h"
#include "hardware/machine.h"
#include "headless/headless.h"

namespace pc {

// How the machine's look for a new screen compares (hardware/screenwatch.h), for a test that runs
// the machine each way; the build's way is kBuildScreenCompare. Kept across power-ons.
struct ScreenCompareChoice {
  static void set(Machine& machine, ScreenCompare compare) { machine.screen_ = ScreenWatch(compare); }
};

}  // namespace pc

namespace testing_support {

// The 64 KiB frame window as the program writes it (at A000:0000), beyond the 64,000 bytes shown.
std::span<const std::uint8_t, pc::kFrameWindowSize> frameWindow(pc::Machine& machine);

// Powers the machine on with the headless backend and returns it.
pc::Machine& freshMachine();

// Writes all 256 DAC entries through the ports, from entry 0, as a program does. A test marks the
// DAC this way to see which entries the code under test then stores.
void writeDac(const pc::Palette& palette);

// The DAC entries stored through port 3C9h by what calls outp (dos/dos.h): the game's routines
// and the tests. The test program is linked with outp wrapped (porttap.cpp), so each write
// passes a tap that sees whether it stored an entry, and which; the machine keeps no count.
struct DacWrites {
  std::uint64_t all = 0;
  std::array<std::uint64_t, 256> perEntry{};

  // The counts so far.
  static DacWrites now();
  // The writes since `before`.
  DacWrites since(const DacWrites& before) const {
    DacWrites d{all - before.all, {}};
    for (std::size_t i = 0; i < perEntry.size(); ++i) d.perEntry[i] = perEntry[i] - before.perEntry[i];
    return d;
  }
};

// Calls `fn` at every retrace start, with the machine as it stands then.
class RetraceHook : public pc::Observer {
 public:
  explicit RetraceHook(std::function<void(const pc::Machine&)> fn) : fn_(std::move(fn)) {}
  void retrace(const pc::Machine& machine, bool) override { fn_(machine); }

 private:
  std::function<void(const pc::Machine&)> fn_;
};
std::shared_ptr<RetraceHook> onRetrace(std::function<void(const pc::Machine&)> fn);

// A digest of what the screen shows: mode, frame window or text memory, and the DAC.
std::uint64_t screenDigest(const pc::Machine& machine);

// One glyph record of a font file, and a whole font file: the height byte, then the records.
struct Glyph {
  unsigned char code;
  unsigned char width;
  std::vector<unsigned char> pixels;
};
std::string fontBytes(unsigned char height, const std::vector<Glyph>& glyphs);

struct ProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};
// Runs the real program with `args` in `cwd` (the build's default when empty), stdin closed.
ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd = {});
// The same for another executable of the build (a tool).
ProgramRun runExecutable(const std::filesystem::path& exe, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd = {});

// A PNG read back with libpng, as stored: IHDR, PLTE and the rows (palette indices or RGB).
struct DecodedPng {
  int width = 0, height = 0, bitDepth = 0, colorType = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> pixels;  // one byte a pixel (palette) or three (RGB)
  // The picture as RGB, three bytes a pixel.
  std::vector<std::uint8_t> rgb() const;
};
DecodedPng readPng(const std::filesystem::path& file);  // throws std::runtime_error

// A GIF read back with giflib's DGifSlurp. `onFrame` sees each frame composed onto the logical
// screen as a viewer shows it (three bytes a pixel; every frame here leaves its pixels in place).
struct GifInfo {
  int width = 0, height = 0, frames = 0;
  bool loops = false;  // carries the NETSCAPE2.0 loop extension
};
struct GifFrameSeen {
  const std::vector<std::uint8_t>& screen;
  int delayCs;
  int disposal;
  int left, top, width, height;  // the rectangle this frame stores
};
GifInfo readGif(const std::filesystem::path& file,
                const std::function<void(const GifFrameSeen&)>& onFrame);  // throws std::runtime_error

// A new empty directory under the system's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to path()/relative, creating folders on the way; returns the full path.
  std::filesystem::path write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// A full device (as /dev/full: every write fails with ENOSPC) made in `dir` as `name`, so that
// no test writes to the machine's own devices; empty, with `whyNot` set, where no device can be
// made or opened there (not root, a folder mounted nodev).
std::filesystem::path makeFullDevice(const TempDir& dir, const std::string& name, std::string& whyNot);

// Makes `dir` the data directory that dosfopen reads from until the object goes.
class UseDataDir {
 public:
  explicit UseDataDir(const std::filesystem::path& dir);
  ~UseDataDir();
  UseDataDir(const UseDataDir&) = delete;
  UseDataDir& operator=(const UseDataDir&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace testing_support
