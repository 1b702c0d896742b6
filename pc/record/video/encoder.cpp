// The video encoder on FFmpeg's libraries (libavcodec, libavformat, libswscale): the module
// the video recorder loads (video/encoder.h).
#include "video/encoder.h"

#include "error/release.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

namespace pc {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

// The encoder's threads: as many as the cores the process may run on, at most kMostThreads.
// Left to itself, libx264 takes one and a half threads a core, each holding frames of its own in
// flight, so its memory grew with the machine: at 4096x4096, 0.9 GB on one core, 4.2 GB on
// fifteen (with one reference frame). With four, 1.75 GB with its five reference frames, and the
// whole opening encodes headless in 20 s (0.5 s at the default 640x480); more threads gain little
// there but memory. libvpx's memory (1.35 GB at 4096x4096, none of it frames held ahead) does
// not grow with its threads.
constexpr int kMostThreads = 4;
int encoderThreads() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int available = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  return std::clamp(available, 1, kMostThreads);
}

std::string avError(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

struct Codec {
  const char* encoder;  // libavcodec's name
  const char* what;     // for the message when it is missing
  const char* muxer;
};
Codec codecOf(VideoKind kind) {
  if (kind == VideoKind::Mp4) return {"libx264", "H.264 encoder (libx264)", "mp4"};
  return {"libvpx-vp9", "VP9 encoder (libvpx-vp9)", "webm"};
}

// What FFmpeg's libraries allocate, each freed as they free it.
using FormatPtr = std::unique_ptr<AVFormatContext, Release<avformat_free_context>>;
using IoPtr = std::unique_ptr<AVIOContext, Release<[](AVIOContext* io) {
                                av_freep(&io->buffer);
                                avio_context_free(&io);
                              }>>;
using CodecPtr = std::unique_ptr<AVCodecContext, Release<[](AVCodecContext* c) { avcodec_free_context(&c); }>>;
using FramePtr = std::unique_ptr<AVFrame, Release<[](AVFrame* f) { av_frame_free(&f); }>>;
using PacketPtr = std::unique_ptr<AVPacket, Release<[](AVPacket* p) { av_packet_free(&p); }>>;
using ScalePtr = std::unique_ptr<SwsContext, Release<sws_freeContext>>;

// Encodes the pictures, each held until the next: a picture is converted to YUV as it comes, and
// sent to the codec when the next one says how long it lasts.
// The encoder's settings for a video of `kind`: those of `codec` and the options to open it with.
AVDictionary* encoderSettings(VideoKind kind, AVCodecContext& codec) {
  AVDictionary* options = nullptr;
  if (kind == VideoKind::Mp4) {
    // No B-frames: the frames' order is their time's, so the MP4's sample times (and the last
    // frame's length, which ends the video) are the pictures' own.
    codec.max_b_frames = 0;
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "crf", "23", 0);
    // Five frames to predict from, not veryfast's one: the sharp scaling draws 200 rows as 2.4
    // each in a 480-row video, so a picture scrolled by one row blends its edges anew, and only
    // five rows on (twelve of the video's) are they blended as before. With five, a scroll's frame
    // is the one five back moved twelve rows: the opening's MP4 is a quarter the size at a higher
    // PSNR (bench/video_ratio.py), for about a third more time.
    codec.refs = 5;
  } else {
    // Realtime mode holds no frames ahead (lag-in-frames 0): at 4096x4096 they were a third of
    // the encoder's memory (2.0 GB then, 1.4 GB now).
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "lag-in-frames", "0", 0);
    // Its tools for screen content: the opening's WebM is 7% smaller at a higher PSNR.
    av_dict_set(&options, "tune-content", "screen", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "crf", "36", 0);
    av_dict_set(&options, "b", "0", 0);
    av_dict_set(&options, "row-mt", "1", 0);
  }
  return options;
}

class FfmpegEncoder : public VideoEncoder {
 public:
  explicit FfmpegEncoder(const VideoEncoderSetup& setup);
  FfmpegEncoder(const FfmpegEncoder&) = delete;
  FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

  void add(const std::uint32_t* pixels, std::int64_t atTicks) override;
  void close(std::int64_t endTicks) override;

 private:
  void startPicture();
  void encodePending(std::int64_t untilTicks);
  void drain(bool flushing);
  [[noreturn]] void fail(const std::string& what, int error);
  static int writeOut(void* opaque, std::uint8_t* bytes, int length);
  static std::int64_t seekOut(void* opaque, std::int64_t offset, int whence);

  int fd_;
  std::string name_;
  VideoSize size_;
  int writeError_ = 0;  // errno of the write that failed
  IoPtr io_;
  FormatPtr format_;
  CodecPtr codec_;
  AVStream* stream_ = nullptr;  // format_'s
  FramePtr frame_;
  PacketPtr packet_;
  ScalePtr convert_;
  bool pending_ = false;  // frame_ holds a picture not yet sent
  std::int64_t pendingAt_ = 0;
  std::map<std::int64_t, std::int64_t> durations_;  // of the frames sent, by their start
};

FfmpegEncoder::FfmpegEncoder(const VideoEncoderSetup& setup) : fd_(setup.fd), name_(setup.name), size_(setup.size) {
  const VideoKind kind = setup.kind;
  const VideoSize size = setup.size;
  av_log_set_level(AV_LOG_QUIET);  // the libraries' chatter; what fails is said in the error
  const Codec wanted = codecOf(kind);
  const AVCodec* codec = avcodec_find_encoder_by_name(wanted.encoder);
  if (!codec) throw std::runtime_error("cannot write " + name_ + ": this system's libavcodec has no " + wanted.what);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (!buffer) fail("out of memory", AVERROR(ENOMEM));
  io_.reset(avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &FfmpegEncoder::writeOut,
                               setup.direct ? nullptr : &FfmpegEncoder::seekOut));
  if (!io_) {
    av_free(buffer);
    fail("out of memory", AVERROR(ENOMEM));
  }
  io_->seekable = setup.direct ? 0 : AVIO_SEEKABLE_NORMAL;
  AVFormatContext* format = nullptr;
  int error = avformat_alloc_output_context2(&format, nullptr, wanted.muxer, nullptr);
  format_.reset(format);
  if (error < 0 || !format_) fail("no muxer", error);
  format_->pb = io_.get();
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;

  codec_.reset(avcodec_alloc_context3(codec));
  if (!codec_) fail("out of memory", AVERROR(ENOMEM));
  codec_->width = size.width;
  codec_->height = size.height;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->time_base = AVRational{1, kVideoTicksPerSecond};
  codec_->framerate = AVRational{kVideoTicksPerSecond, static_cast<int>(kVideoTicksPerRetrace)};
  codec_->sample_aspect_ratio = AVRational{1, 1};
  codec_->color_range = AVCOL_RANGE_MPEG;
  codec_->colorspace = AVCOL_SPC_SMPTE170M;
  codec_->color_primaries = AVCOL_PRI_BT709;
  codec_->color_trc = AVCOL_TRC_IEC61966_2_1;
  codec_->gop_size = 300;
  codec_->thread_count = encoderThreads();
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = encoderSettings(kind, *codec_);
  error = avcodec_open2(codec_.get(), codec, &options);
  av_dict_free(&options);
  if (error < 0) fail(std::string("cannot start the ") + wanted.what, error);

  stream_ = avformat_new_stream(format_.get(), nullptr);
  if (!stream_) fail("out of memory", AVERROR(ENOMEM));
  stream_->time_base = codec_->time_base;
  stream_->avg_frame_rate = codec_->framerate;
  error = avcodec_parameters_from_context(stream_->codecpar, codec_.get());
  if (error < 0) fail("cannot set up the stream", error);
  AVDictionary* muxing = nullptr;
  // A FIFO cannot be sought back to write the index at the front: fragments carry it instead.
  if (kind == VideoKind::Mp4 && setup.direct) av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov", 0);
  error = avformat_write_header(format_.get(), &muxing);
  av_dict_free(&muxing);
  if (error < 0) fail("cannot write the header", error);

  startPicture();
}

// The picture that add() converts each frame into, and the conversion.
void FfmpegEncoder::startPicture() {
  frame_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!frame_ || !packet_) fail("out of memory", AVERROR(ENOMEM));
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = size_.width;
  frame_->height = size_.height;
  frame_->color_range = codec_->color_range;
  frame_->colorspace = codec_->colorspace;
  frame_->color_primaries = codec_->color_primaries;
  frame_->color_trc = codec_->color_trc;
  if (const int error = av_frame_get_buffer(frame_.get(), 0); error < 0) fail("out of memory", error);
  // Bicubic: the chroma it keeps brings the video, decoded, 0.5 dB nearer the pictures than
  // bilinear did.
  convert_.reset(sws_getContext(size_.width, size_.height, AV_PIX_FMT_BGR0, size_.width, size_.height, AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!convert_) fail("cannot convert to YUV", AVERROR(EINVAL));
}

void FfmpegEncoder::fail(const std::string& what, int error) {
  std::string why = what;
  if (writeError_ != 0) {
    why = std::strerror(writeError_);
  } else if (error < 0) {
    why += ": " + avError(error);
  }
  throw std::runtime_error("cannot write " + name_ + ": " + why);
}

int FfmpegEncoder::writeOut(void* opaque, std::uint8_t* bytes, int length) {
  auto* self = static_cast<FfmpegEncoder*>(opaque);
  const int fd = self->fd_;
  int done = 0;
  while (done < length) {
    const ssize_t wrote = ::write(fd, bytes + done, static_cast<std::size_t>(length - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      self->writeError_ = wrote < 0 ? errno : ENOSPC;
      return AVERROR(self->writeError_);
    }
    done += static_cast<int>(wrote);
  }
  return length;
}

std::int64_t FfmpegEncoder::seekOut(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<FfmpegEncoder*>(opaque);
  const int fd = self->fd_;
  if (whence == AVSEEK_SIZE) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  if (at < 0) return AVERROR(errno);
  return at;
}

void FfmpegEncoder::add(const std::uint32_t* pixels, std::int64_t atTicks) {
  if (pending_) encodePending(atTicks);
  const int error = av_frame_make_writable(frame_.get());
  if (error < 0) fail("out of memory", error);
  const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(pixels)};
  const int strides[1] = {size_.width * 4};
  sws_scale(convert_.get(), source, strides, 0, size_.height, frame_->data, frame_->linesize);
  pending_ = true;
  pendingAt_ = atTicks;
}

void FfmpegEncoder::encodePending(std::int64_t untilTicks) {
  pending_ = false;
  frame_->pts = pendingAt_;
  frame_->pkt_duration = untilTicks - pendingAt_;
  durations_[pendingAt_] = untilTicks - pendingAt_;
  const int error = avcodec_send_frame(codec_.get(), frame_.get());
  if (error < 0) fail("cannot encode a frame", error);
  drain(false);
}

void FfmpegEncoder::drain(bool flushing) {
  for (;;) {
    int error = avcodec_receive_packet(codec_.get(), packet_.get());
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
      if (error == AVERROR(EAGAIN) && flushing) fail("the encoder did not finish", error);
      return;
    }
    if (error < 0) fail("cannot encode a frame", error);
    const auto duration = durations_.find(packet_->pts);
    if (duration != durations_.end()) {
      packet_->duration = duration->second;
      durations_.erase(duration);
    }
    av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    error = av_interleaved_write_frame(format_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (error < 0) fail("cannot write a frame", error);
  }
}

void FfmpegEncoder::close(std::int64_t endTicks) {
  if (pending_) encodePending(endTicks);
  int error = avcodec_send_frame(codec_.get(), nullptr);
  if (error < 0) fail("cannot end the video", error);
  drain(true);
  error = av_write_trailer(format_.get());
  if (error < 0) fail("cannot end the video", error);
  avio_flush(io_.get());
  if (io_->error < 0) fail("cannot end the video", io_->error);
}

std::unique_ptr<VideoEncoder> makeEncoder(const VideoEncoderSetup& setup) {
  return std::make_unique<FfmpegEncoder>(setup);
}

}  // namespace

// What the recorder looks up when it loads the module: the build it is of, then its maker.
extern "C" __attribute__((visibility("default"))) const char pc_video_encoder_build[] = PC_VIDEO_BUILD_ID;
extern "C" __attribute__((visibility("default")))
const VideoEncoderModule pc_video_encoder_module = {makeEncoder};

}  // namespace pc
