#include "video/video.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <system_error>

#include "error/quote.h"
#include "files/output.h"

namespace pc {

std::optional<VideoKind> videoKindOf(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".mp4") return VideoKind::Mp4;
  if (ext == ".webm") return VideoKind::Webm;
  return std::nullopt;
}

std::optional<VideoKind> videoKindFor(const std::filesystem::path& file) {
  if (const auto kind = videoKindOf(file)) return kind;
  std::error_code ec;
  const auto type = std::filesystem::status(file, ec).type();
  if (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::character) return VideoKind::Mp4;
  return std::nullopt;
}

// --- the encoder's module ---

namespace {

const VideoEncoderModule& loadEncoderModule() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw Error("cannot find the video encoder: no /proc/self/exe (" + error.message() + ")");
  const std::filesystem::path file = (program.parent_path() / PC_VIDEO_MODULE_DIR / "video.so").lexically_normal();
  // Never closed: the encoders it makes live as long as the run, and FFmpeg's libraries keep
  // state of their own until the process ends.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw Error(std::string("cannot load the video encoder: ") + ::dlerror());
  const auto* module = static_cast<const VideoEncoderModule*>(::dlsym(handle, kVideoEncoderModuleSymbol));
  if (!module) throw Error("cannot load the video encoder: " + file.string() + " has no " + kVideoEncoderModuleSymbol);
  // Nothing of the module is read before its build is known to be this one's: its symbol, a C
  // string, is all that two builds are sure to agree on.
  const auto* build = static_cast<const char*>(::dlsym(handle, kVideoEncoderBuildSymbol));
  static constexpr char kThisBuild[] = PC_VIDEO_BUILD_ID;
  if (!build || std::strncmp(build, kThisBuild, sizeof kThisBuild) != 0)
    throw Error("cannot load the video encoder: " + file.string() + " is of another build");
  return *module;
}

}  // namespace

const VideoEncoderModule& videoEncoderModule() {
  static const VideoEncoderModule& module = loadEncoderModule();
  return module;
}

// --- the recorder ---

VideoRecorder::VideoRecorder(std::filesystem::path file, VideoSize size, RecordErrorSink onError)
    : Recorder(std::move(onError)), file_(std::move(file)), size_(size) {
  const auto kind = videoKindFor(file_);
  if (!kind) throw Error("cannot write " + printableName(file_.native()) + ": a video's name ends in .mp4 or .webm");
  const VideoEncoderModule* module = nullptr;
  try {
    module = &videoEncoderModule();
  } catch (const Error& e) {
    throw Error("cannot write " + printableName(file_.native()) + ": " + e.what());
  }
  output_ = std::make_unique<outfile::Output>(file_);
  try {
    encoder_ = module->make({output_->fd(), output_->direct(), printableName(file_.native()), *kind, size_});
  } catch (const std::exception& e) {
    // The module's errors are its own std::runtime_error (encoder.h), said as the run's.
    output_->discard();
    throw Error(e.what());
  }
  scaled_.assign(static_cast<std::size_t>(size_.width) * size_.height, 0);
}

VideoRecorder::~VideoRecorder() = default;

std::int64_t VideoRecorder::ticks(RecordingClock::Time time) {
  return static_cast<std::int64_t>(time.retraces) * kVideoTicksPerRetrace +
         static_cast<std::int64_t>(time.holds) * kVideoKeyWaitHoldTicks;
}

void VideoRecorder::record(const Machine& machine, bool newScreen) {
  const std::int64_t at = ticks(clock_.retrace(machine.retraceNumber()));
  if (!newScreen && shown_) return;
  arrive(machine, at);
}

void VideoRecorder::recordKeyWait(const Machine& machine, bool newScreen) {
  if (!clock_.started()) return;
  // As the GIF has it: the screen as the wait finds it shows from the next refresh on, for the
  // hold; the retrace that follows the wait comes after the hold.
  const std::int64_t at = ticks(clock_.keyWait());
  if (!newScreen) return;
  arrive(machine, at);
}

void VideoRecorder::arrive(const Machine& machine, std::int64_t atTicks) {
  renderScreen(machine, image_);
  if (shown_ && image_ == last_) return;
  scaler_.draw(image_, {}, reinterpret_cast<std::uint8_t*>(scaled_.data()), size_.width * 4,
               fitPicture(size_.width, size_.height), false);
  encoder_->add(scaled_.data(), atTicks);
  std::swap(image_, last_);
  shown_ = true;
  lastAt_ = atTicks;
}

void VideoRecorder::complete(const Machine&) {
  // A run that ended before its first retrace recorded nothing: an earlier file stays.
  if (!shown_) {
    abandon();
    return;
  }
  encoder_->close(std::max(ticks(clock_.end()), lastAt_ + 1));
  encoder_.reset();
  output_->commit();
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
