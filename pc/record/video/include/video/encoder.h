// What the video recorder (video/video.h) and its encoder say to each other. The encoder, on
// FFmpeg's libraries, is a module of its own (encoder.cpp, built as video.so): the recorder loads
// it when the first video is asked for, so a run without one never loads those libraries, nor
// the hundred-odd libraries they bring (their codecs, their network and subtitle support),
// which would cost every run their memory and their start-up.
//
// The two are built together and speak C++ across the boundary, which holds only between the
// program and the module of one build: the module exports kVideoEncoderBuildSymbol, the build's
// identity (PC_VIDEO_BUILD_ID: a digest of this header, the compiler and the flags, which the
// build hands both), looked at before anything else of it, and kVideoEncoderModuleSymbol, a
// VideoEncoderModule. A module of another build is refused. Errors come back as
// std::runtime_error, one line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pc {

enum class VideoKind { Mp4, Webm };

// The video's size: even sides (yuv420p halves both for its colour).
struct VideoSize {
  int width = 640;
  int height = 480;
  bool operator==(const VideoSize&) const = default;
};

inline constexpr int kVideoTicksPerSecond = 70086;  // the time base: 1/70086 s
inline constexpr std::int64_t kVideoTicksPerRetrace = 1000;
inline constexpr std::int64_t kVideoKeyWaitHoldTicks = 2 * kVideoTicksPerSecond;

// Encodes pictures into a video written to a descriptor, which stays its caller's (to commit or
// discard).
class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // `pixels` (size.width x size.height, row by row, 0x00RRGGBB) is shown from `atTicks` on
  // (later than the last picture's), until the next picture. The pixels are read before it
  // returns.
  virtual void add(const std::uint32_t* pixels, std::int64_t atTicks) = 0;
  // Ends the video at `endTicks` (later than the last picture's start), the last picture shown
  // until then, and writes the file's end.
  virtual void close(std::int64_t endTicks) = 0;
};

struct VideoEncoderSetup {
  int fd = -1;          // where the video goes
  bool direct = false;  // a FIFO or device, which cannot be sought back in (an MP4 then fragmented)
  std::string name;     // the file's as a message shows it (printableName): "cannot write NAME: why"
  VideoKind kind = VideoKind::Mp4;
  VideoSize size;
};

struct VideoEncoderModule {
  // Throws std::runtime_error ("cannot write NAME: why") when the video cannot start, this
  // system's libavcodec lacking the kind's encoder among the reasons.
  std::unique_ptr<VideoEncoder> (*make)(const VideoEncoderSetup& setup);
};

inline constexpr char kVideoEncoderBuildSymbol[] = "pc_video_encoder_build";
inline constexpr char kVideoEncoderModuleSymbol[] = "pc_video_encoder_module";

}  // namespace pc
