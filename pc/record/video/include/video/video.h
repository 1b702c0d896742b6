// The run as a video file, with FFmpeg's libraries (libavcodec, libavformat, libswscale).
//
// Kinds, from the file's name: ".mp4" is H.264 (libx264) in yuv420p, the format every site and
// phone plays; ".webm" is VP9 (libvpx-vp9) in yuv420p. Every frame is the screen scaled as the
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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/scaler.h"
#include "display/screen.h"
#include "hardware/machine.h"
#include "record/picture.h"
#include "record/recorder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace pc {

namespace outfile {
class Output;
}

enum class VideoKind { Mp4, Webm };

// The kind that `file`'s name asks for (".mp4", ".webm", in any case), if any.
std::optional<VideoKind> videoKindOf(const std::filesystem::path& file);

// The video's size: even sides (yuv420p halves both for its colour).
struct VideoSize {
  int width = 640;
  int height = 480;
  bool operator==(const VideoSize&) const = default;
};

inline constexpr int kVideoTicksPerSecond = 70086;  // the time base: 1/70086 s
inline constexpr std::int64_t kVideoTicksPerRetrace = 1000;
inline constexpr std::int64_t kVideoKeyWaitHoldTicks = 2 * kVideoTicksPerSecond;

// Frees what FFmpeg's libraries allocate, each kind as they free it.
struct FfmpegFree {
  void operator()(AVFormatContext* p) const;
  void operator()(AVIOContext* p) const;
  void operator()(AVCodecContext* p) const;
  void operator()(AVFrame* p) const;
  void operator()(AVPacket* p) const;
  void operator()(SwsContext* p) const;
};
template <class T>
using FfmpegPtr = std::unique_ptr<T, FfmpegFree>;

// Encodes pictures into a video written to `output`, which stays its caller's (to commit or
// discard). Errors throw RecordError, naming `name`.
class VideoEncoder {
 public:
  VideoEncoder(outfile::Output& output, std::string name, VideoKind kind, VideoSize size);
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // `image`, an RGB picture, is shown from `atTicks` on (later than the last picture's), until the next picture.
  void add(const Picture& image, std::int64_t atTicks);
  // Ends the video at `endTicks` (later than the last picture's start), the last picture shown
  // until then, and writes the file's end.
  void close(std::int64_t endTicks);

 private:
  void encodePending(std::int64_t untilTicks);
  void drain(bool flushing);
  [[noreturn]] void fail(const std::string& what, int error);
  static int writeOut(void* opaque, std::uint8_t* bytes, int length);
  static std::int64_t seekOut(void* opaque, std::int64_t offset, int whence);

  outfile::Output& output_;
  std::string name_;
  VideoSize size_;
  int writeError_ = 0;  // errno of the write that failed
  FfmpegPtr<AVIOContext> io_;
  FfmpegPtr<AVFormatContext> format_;
  FfmpegPtr<AVCodecContext> codec_;
  AVStream* stream_ = nullptr;  // format_'s
  FfmpegPtr<AVFrame> frame_;
  FfmpegPtr<AVPacket> packet_;
  FfmpegPtr<SwsContext> convert_;
  std::vector<std::uint32_t> scaled_;  // the picture at the video's size, 0x00RRGGBB
  PictureScaler scaler_{Scaling::Sharp};
  bool pending_ = false;  // scaled_ holds a picture not yet encoded
  std::int64_t pendingAt_ = 0;
  std::map<std::int64_t, std::int64_t> durations_;  // of the frames sent, by their start
};

// Records the run as a video (see above), on the GIF's clock.
class VideoRecorder : public Recorder {
 public:
  // Throws RecordError when the file cannot be created, its name asks for no kind of video, or
  // this system's libavcodec lacks the kind's encoder. `onError` hears of a later failure, after
  // which the recorder records nothing more.
  VideoRecorder(std::filesystem::path file, VideoSize size, RecordErrorSink onError);
  ~VideoRecorder() override;

 private:
  static std::int64_t ticks(RecordingClock::Time time);
  void record(const Machine& machine) override;
  void recordKeyWait(const Machine& machine) override;
  void complete(const Machine& machine) override;
  void abandon() noexcept override;
  void arrive(const Machine& machine, std::int64_t atTicks);

  std::filesystem::path file_;
  std::unique_ptr<outfile::Output> output_;
  std::unique_ptr<VideoEncoder> encoder_;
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
