// The run as an animated GIF that plays at the true speed.
//
// Every frame goes onto one logical screen of 640x400, the VGA's 400 lines in both modes: a
// 320x200 frame of mode 13h is doubled each way (as the VGA's double scan shows it), the 720x400
// text screen drops the ninth pixel column of every character cell (nearest-neighbour scaling
// by 8/9, which keeps every glyph whole; the ninth column is blank or repeats the eighth). Each
// frame carries its own colour table: the DAC of the moment in mode 13h, the text screen's exact
// colours in text mode. Only the rectangle that changed since the previous frame is stored.
//
// Timing: the GIF's clock runs on the retrace clock, so after n retraces it stands at n / 70.086
// seconds; each frame's delay is the difference of that clock, rounded to hundredths, between its
// start and the next frame's, so the rounding never adds up. Frames that show the same picture
// are one GIF frame. A frame shorter than 2/100 s (which browsers would slow down) is merged with
// what follows until the delay reaches 2/100 s, showing the last picture of the merged run. The
// key wait is a hold of two seconds, however long the wait was, of the screen as the wait finds
// it (shown from the refresh after the last retrace, as a monitor would). The GIF loops.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error/release.h"
#include "hardware/machine.h"
#include "record/recorder.h"
#include "record/screenshot.h"

struct GifFileType;

namespace pc {

namespace outfile {
class Output;
}

inline constexpr int kGifWidth = 640;
inline constexpr int kGifHeight = 400;
inline constexpr int kGifKeyWaitHoldCs = 200;  // the key wait shows for two seconds
inline constexpr int kGifMinDelayCs = 2;

// `picture` scaled onto the logical screen: an indexed picture of kGifWidth x kGifHeight. An RGB
// picture of more than 256 colours (the text screen never has them) is reduced to 3-3-2 bits of
// red, green and blue. Throws Error for an empty picture.
Picture gifFrame(const Picture& picture);

// Writes GIF frames to an output (files/output.h), which stays its caller's to commit. Errors
// throw Error; `name` is the file's as a message shows it (error/quote.h's
// printableName), for giflib's own errors.
class GifEncoder {
 public:
  GifEncoder(outfile::Output& output, std::string name);
  ~GifEncoder();
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;

  // Adds `frame`, a picture of the logical screen (gifFrame), for `delayCs` hundredths of a
  // second (longer delays than a GIF frame can hold are continued by one-pixel frames that
  // change nothing).
  void add(const Picture& frame, std::uint64_t delayCs);
  // Ends the file and closes it.
  void close();

 private:
  void put(const Picture& frame, int delayCs, bool unchangedPixel);
  [[noreturn]] void fail(int errorCode);

  struct Sink {
    outfile::Output* output;
    std::string error;  // of the write that failed
  };
  static int writeOut(GifFileType* gif, const unsigned char* bytes, int length);
  static void closeGif(GifFileType* gif);

  std::unique_ptr<GifFileType, Release<closeGif>> gif_;
  std::string name_;
  Sink sink_;
  std::vector<std::uint32_t> canvas_;  // what a viewer shows after the frames written so far, as 0xRRGGBB
  bool first_ = true;
};

// Records the run as a GIF (see above). The file takes its name only when the run ends, so a
// failed run leaves an earlier file of that name as it was; a link is written through, a FIFO
// or a device directly (outfile::Output, files/output.h).
class GifRecorder : public Recorder {
 public:
  // Throws Error when the file cannot be created. `onError` hears of a later failure,
  // after which the recorder records nothing more.
  GifRecorder(std::filesystem::path file, RecordErrorSink onError);
  ~GifRecorder() override;

 private:
  struct Held {
    Picture frame;
    std::uint64_t startCs = 0;
  };
  void record(const Machine& machine, bool newScreen) override;
  void recordKeyWait(const Machine& machine, bool newScreen) override;
  void complete(const Machine& machine) override;
  void abandon() noexcept override;
  void arrive(Picture frame, std::uint64_t atCs);
  void emit(Picture frame, std::uint64_t delayCs);
  void flushReady();

  std::filesystem::path file_;
  std::unique_ptr<outfile::Output> output_;
  std::unique_ptr<GifEncoder> encoder_;
  RecordingClock clock_;
  // The frame being shown (its end not known yet), and the one before it, complete but kept
  // back so that a too short last frame can still be merged into it.
  std::optional<Held> pending_;
  std::optional<std::pair<Picture, std::uint64_t>> ready_;
};

namespace gif {
inline constexpr char kOption[] = "--gif", kValue[] = "FILE";
inline constexpr char kHelp[] =
    "write the run as an animated GIF (640x400, looping) that plays at\n"
    "the true speed; the key wait shows as a two-second hold";
std::shared_ptr<Observer> make(const std::filesystem::path& file, RecordErrorSink onError);
}  // namespace gif

}  // namespace pc
