// The run as a video file, with FFmpeg's libraries (libavcodec, libavformat, libswscale), which
// only the encoder's module links (video/encoder.h): the recorder loads it with the first video.
//
// Kinds, from the file's name: ".mp4" is H.264 (libx264) in yuv420p, the format every site and
// phone plays; ".webm" is VP9 (libvpx-vp9) in yuv420p. A FIFO or device with neither name
// (/dev/stdout) gets an MP4. Every frame is the screen scaled as the
// window's `sharp` way scales it (display/scaler.h) into the largest 4:3 rectangle of the video's
// size (640x480 by default, so the picture has the monitor's shape), black bars around it when
// the size is not 4:3, then converted to BT.601 limited-range YUV.
//
// Timing: the time base is the retrace clock's, 1/70086 s, so a retrace is exactly 1000 ticks.
// The clock is the GIF's (record/gif.h): after n retraces it stands at n retraces, the key wait
// is a hold of two seconds of the screen as the wait finds it, and frames that show the same
// picture are one frame held for as long as they last (MP4 keeps the ticks; WebM's muxer keeps
// milliseconds). The video ends one retrace after its last retrace, as the GIF does.
//
// The file is written through outfile::Output (files/output.h): a temporary, renamed over the
// name when the run ends, so a failed run leaves an earlier file as it was; a FIFO or device is
// written directly (an MP4 then fragmented, as it cannot seek back to its index).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "display/scaler.h"
#include "hardware/machine.h"
#include "record/recorder.h"
#include "record/screenshot.h"
#include "video/encoder.h"

namespace pc {

namespace outfile {
class Output;
}

// The kind that `file`'s name asks for (".mp4", ".webm", in any case), if any.
std::optional<VideoKind> videoKindOf(const std::filesystem::path& file);

// The kind of a video written to `file`: the one its name asks for; else, for a FIFO or a device
// (standard output, a pipe: names not chosen for the video), an MP4, fragmented there; none for
// any other name.
std::optional<VideoKind> videoKindFor(const std::filesystem::path& file);

// The encoder's module (video/encoder.h), loaded at the first call and kept for the run: video.so
// in the modules' folder, which the build names relative to the running program's own folder
// (/proc/self/exe's); the same path leads there from the build's programs and from the installed
// one. Throws Error, naming the module and why, when it cannot be loaded.
const VideoEncoderModule& videoEncoderModule();

// Records the run as a video (see above), on the GIF's clock.
class VideoRecorder : public Recorder {
 public:
  // Throws Error when the file cannot be created, its name asks for no kind of video, the
  // encoder's module cannot be loaded, or this system's libavcodec lacks the kind's encoder. `onError` hears of a later
  // failure, after which the recorder records nothing more.
  VideoRecorder(std::filesystem::path file, VideoSize size, RecordErrorSink onError);
  ~VideoRecorder() override;

 private:
  static std::int64_t ticks(RecordingClock::Time time);
  void record(const Machine& machine, bool newScreen) override;
  void recordKeyWait(const Machine& machine, bool newScreen) override;
  void complete(const Machine& machine) override;
  void abandon() noexcept override;
  void arrive(const Machine& machine, std::int64_t atTicks);

  std::filesystem::path file_;
  std::unique_ptr<outfile::Output> output_;
  std::unique_ptr<VideoEncoder> encoder_;
  VideoSize size_;
  PictureScaler scaler_{Scaling::Sharp};
  std::vector<std::uint32_t> scaled_;  // the picture at the video's size, 0x00RRGGBB
  RecordingClock clock_;
  bool shown_ = false;  // a picture has been added
  std::int64_t lastAt_ = 0;
  Picture image_, last_;
};

namespace video {
inline constexpr char kOption[] = "--video", kValue[] = "FILE";
inline constexpr char kHelp[] =
    "write the run as a video, its kind from the name: FILE.mp4 is\n"
    "H.264, FILE.webm VP9; sharp-scaled, on the GIF's clock and hold";
// The size of the videos made from now on (--video-size; 640x480 until then).
void setSize(VideoSize size);
std::shared_ptr<Observer> make(const std::filesystem::path& file, RecordErrorSink onError);
}  // namespace video

}  // namespace pc
