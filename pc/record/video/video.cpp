#include "video/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/output.h"

namespace pc {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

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

}  // namespace

std::optional<VideoKind> videoKindOf(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".mp4") return VideoKind::Mp4;
  if (ext == ".webm") return VideoKind::Webm;
  return std::nullopt;
}

// --- the encoder ---

void FfmpegFree::operator()(AVFormatContext* p) const { avformat_free_context(p); }
void FfmpegFree::operator()(AVIOContext* p) const {
  av_freep(&p->buffer);
  avio_context_free(&p);
}
void FfmpegFree::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void FfmpegFree::operator()(AVFrame* p) const { av_frame_free(&p); }
void FfmpegFree::operator()(AVPacket* p) const { av_packet_free(&p); }
void FfmpegFree::operator()(SwsContext* p) const { sws_freeContext(p); }

VideoEncoder::VideoEncoder(outfile::Output& output, std::string name, VideoKind kind, VideoSize size)
    : output_(output), name_(std::move(name)), size_(size) {
  av_log_set_level(AV_LOG_QUIET);  // the libraries' chatter; what fails is said in the error
  const Codec wanted = codecOf(kind);
  const AVCodec* codec = avcodec_find_encoder_by_name(wanted.encoder);
  if (!codec) throw RecordError("cannot write " + name_ + ": this system's libavcodec has no " + wanted.what);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (!buffer) fail("out of memory", AVERROR(ENOMEM));
  io_.reset(avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &VideoEncoder::writeOut,
                               output_.direct() ? nullptr : &VideoEncoder::seekOut));
  if (!io_) {
    av_free(buffer);
    fail("out of memory", AVERROR(ENOMEM));
  }
  io_->seekable = output_.direct() ? 0 : AVIO_SEEKABLE_NORMAL;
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
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (kind == VideoKind::Mp4) {
    // No B-frames: the frames' order is their time's, so the MP4's sample times (and the last
    // frame's length, which ends the video) are the pictures' own.
    codec_->max_b_frames = 0;
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "crf", "23", 0);
  } else {
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "crf", "36", 0);
    av_dict_set(&options, "b", "0", 0);
    av_dict_set(&options, "row-mt", "1", 0);
  }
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
  if (kind == VideoKind::Mp4 && output_.direct()) av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov", 0);
  error = avformat_write_header(format_.get(), &muxing);
  av_dict_free(&muxing);
  if (error < 0) fail("cannot write the header", error);

  frame_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!frame_ || !packet_) fail("out of memory", AVERROR(ENOMEM));
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = size.width;
  frame_->height = size.height;
  frame_->color_range = codec_->color_range;
  frame_->colorspace = codec_->colorspace;
  frame_->color_primaries = codec_->color_primaries;
  frame_->color_trc = codec_->color_trc;
  error = av_frame_get_buffer(frame_.get(), 0);
  if (error < 0) fail("out of memory", error);
  convert_.reset(sws_getContext(size.width, size.height, AV_PIX_FMT_BGR0, size.width, size.height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
  if (!convert_) fail("cannot convert to YUV", AVERROR(EINVAL));
  scaled_.assign(static_cast<std::size_t>(size.width) * size.height, 0);
}

void VideoEncoder::fail(const std::string& what, int error) {
  std::string why = what;
  if (writeError_ != 0) {
    why = std::strerror(writeError_);
  } else if (error < 0) {
    why += ": " + avError(error);
  }
  throw RecordError("cannot write " + name_ + ": " + why);
}

int VideoEncoder::writeOut(void* opaque, std::uint8_t* bytes, int length) {
  auto* self = static_cast<VideoEncoder*>(opaque);
  const int fd = self->output_.fd();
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

std::int64_t VideoEncoder::seekOut(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<VideoEncoder*>(opaque);
  const int fd = self->output_.fd();
  if (whence == AVSEEK_SIZE) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  if (at < 0) return AVERROR(errno);
  return at;
}

void VideoEncoder::add(const Picture& image, std::int64_t atTicks) {
  if (pending_) encodePending(atTicks);
  scaler_.draw(image, {}, reinterpret_cast<std::uint8_t*>(scaled_.data()), size_.width * 4,
               fitPicture(size_.width, size_.height), false);
  pending_ = true;
  pendingAt_ = atTicks;
}

void VideoEncoder::encodePending(std::int64_t untilTicks) {
  pending_ = false;
  int error = av_frame_make_writable(frame_.get());
  if (error < 0) fail("out of memory", error);
  const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(scaled_.data())};
  const int strides[1] = {size_.width * 4};
  sws_scale(convert_.get(), source, strides, 0, size_.height, frame_->data, frame_->linesize);
  frame_->pts = pendingAt_;
  frame_->pkt_duration = untilTicks - pendingAt_;
  durations_[pendingAt_] = untilTicks - pendingAt_;
  error = avcodec_send_frame(codec_.get(), frame_.get());
  if (error < 0) fail("cannot encode a frame", error);
  drain(false);
}

void VideoEncoder::drain(bool flushing) {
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

void VideoEncoder::close(std::int64_t endTicks) {
  if (pending_) encodePending(endTicks);
  int error = avcodec_send_frame(codec_.get(), nullptr);
  if (error < 0) fail("cannot end the video", error);
  drain(true);
  error = av_write_trailer(format_.get());
  if (error < 0) fail("cannot end the video", error);
  avio_flush(io_.get());
  if (io_->error < 0) fail("cannot end the video", io_->error);
}

// --- the recorder ---

VideoRecorder::VideoRecorder(std::filesystem::path file, VideoSize size, RecordErrorSink onError)
    : Recorder(std::move(onError)), file_(std::move(file)) {
  const auto kind = videoKindOf(file_);
  if (!kind) throw RecordError("cannot write " + file_.string() + ": a video's name ends in .mp4 or .webm");
  try {
    output_ = std::make_unique<outfile::Output>(file_);
  } catch (const outfile::Error& e) {
    throw RecordError(e.what());
  }
  try {
    encoder_ = std::make_unique<VideoEncoder>(*output_, file_.string(), *kind, size);
  } catch (...) {
    output_->discard();
    throw;
  }
}

VideoRecorder::~VideoRecorder() = default;

std::int64_t VideoRecorder::ticks(RecordingClock::Time time) {
  return static_cast<std::int64_t>(time.retraces) * kVideoTicksPerRetrace +
         static_cast<std::int64_t>(time.holds) * kVideoKeyWaitHoldTicks;
}

void VideoRecorder::record(const Machine& machine) {
  const std::int64_t at = ticks(clock_.retrace(machine.retraceNumber()));
  if (!screenChanged(machine) && shown_) return;
  arrive(machine, at);
}

void VideoRecorder::recordKeyWait(const Machine& machine) {
  if (!clock_.started()) return;
  // As the GIF has it: the screen as the wait finds it shows from the next refresh on, for the
  // hold; the retrace that follows the wait comes after the hold.
  const std::int64_t at = ticks(clock_.keyWait());
  if (!screenChanged(machine)) return;
  arrive(machine, at);
}

void VideoRecorder::arrive(const Machine& machine, std::int64_t atTicks) {
  renderScreen(machine, image_);
  if (shown_ && image_ == last_) return;
  encoder_->add(image_, atTicks);
  std::swap(image_, last_);
  shown_ = true;
  lastAt_ = atTicks;
}

void VideoRecorder::complete(const Machine&) {
  if (shown_) encoder_->close(std::max(ticks(clock_.end()), lastAt_ + 1));
  encoder_.reset();
  try {
    output_->commit();
  } catch (const outfile::Error& e) {
    throw RecordError(e.what());
  }
}

void VideoRecorder::abandon() noexcept {
  encoder_.reset();
  if (output_) output_->discard();
}

namespace {
VideoSize nextSize;
}  // namespace

void video::setSize(VideoSize size) { nextSize = size; }

std::shared_ptr<Observer> video::make(const std::filesystem::path& file, RecordErrorSink onError) {
  return std::make_shared<VideoRecorder>(file, nextSize, std::move(onError));
}

}  // namespace pc
