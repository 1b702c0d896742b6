// Every frame the program waits for, as one PNG each: DIR/000000.png, DIR/000001.png, ... up to
// DIR/999999.png (3 h 57 min of the run); the next frame is an error that ends the recording, so
// that the names always sort in the order of the frames. Each file is written in place, never
// through a symbolic link found there (see files/output.h).
// A frame is the screen as it stands when the retrace begins (when the program's wait returns):
// in mode 13h an 8-bit palette PNG of 320x200 with the DAC as its palette, in text mode an RGB
// PNG of the text screen as the window shows it (see record/screenshot.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hardware/machine.h"
#include "record/recorder.h"

namespace pc {

class FrameRecorder : public Recorder {
 public:
  static constexpr std::uint64_t kMostFrames = 1'000'000;  // as many as six digits number
  // Creates `dir` when missing and makes sure a file can be written there; throws Error
  // otherwise. `onError` hears of a later failure, after which nothing more is written. The
  // frame after the last that `mostFrames` allows is an error.
  FrameRecorder(std::filesystem::path dir, RecordErrorSink onError, std::uint64_t mostFrames = kMostFrames);

  static std::string frameName(std::uint64_t index);  // "000042.png"

 private:
  void record(const Machine& machine, bool newScreen) override;
  // Removes frames of an earlier, longer run that follow this run's last frame in the numbering;
  // a run that ended before its first frame removes none.
  void complete(const Machine& machine) override;
  void abandon() noexcept override { png_.clear(); }

  std::filesystem::path dir_;
  std::uint64_t mostFrames_;
  std::uint64_t next_ = 0;
  std::vector<std::uint8_t> png_;  // the last frame, encoded
};

namespace frames {
inline constexpr char kOption[] = "--frames", kValue[] = "DIR";
inline constexpr char kHelp[] =
    "write every frame the program waits for as DIR/000000.png,\n"
    "DIR/000001.png, ... (DIR is created when missing): 320x200 palette\n"
    "PNGs in mode 13h, 720x400 RGB PNGs of the text screen";
std::shared_ptr<Observer> make(const std::filesystem::path& dir, RecordErrorSink onError);
}  // namespace frames

}  // namespace pc
