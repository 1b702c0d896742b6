#include "record/gif.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <array>
#include <unordered_map>

#include "display/screen.h"

namespace pc {

// --- frames on the logical screen ---

GifFrame GifFrame::from(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) throw RecordError("an empty picture cannot go into a GIF");
  GifFrame frame;
  frame.indices.resize(static_cast<std::size_t>(kGifWidth) * kGifHeight);
  std::vector<int> columns(kGifWidth);
  for (int x = 0; x < kGifWidth; ++x) columns[x] = x * picture.width / kGifWidth;

  // The source's index of each pixel: the picture's own, or one into its exact colour list.
  std::vector<std::uint8_t> rgbIndices;
  const std::uint8_t* source = picture.pixels.data();
  if (picture.indexed()) {
    frame.colours = picture.palette;
  } else {
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    rgbIndices.resize(count);
    // The picture's colours in order of appearance. Past 256 colours, start again reduced.
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    for (const std::uint32_t mask : {0xFFFFFFu, 0xE0E0C0u}) {
      indexOf.clear();
      frame.colours.clear();
      bool tooMany = false;
      for (std::size_t i = 0; i < count && !tooMany; ++i) {
        const std::uint8_t* p = &picture.pixels[i * 3];
        const std::uint32_t key = ((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]) & mask;
        const auto [at, added] = indexOf.try_emplace(key, static_cast<std::uint8_t>(frame.colours.size()));
        if (added) {
          if (frame.colours.size() == 256) {
            tooMany = true;
            break;
          }
          frame.colours.push_back({static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                                   static_cast<std::uint8_t>(key)});
        }
        rgbIndices[i] = at->second;
      }
      if (!tooMany) break;
    }
    source = rgbIndices.data();
  }
  int previousRow = -1;
  for (int y = 0; y < kGifHeight; ++y) {
    const int sourceRow = y * picture.height / kGifHeight;
    std::uint8_t* out = frame.indices.data() + static_cast<std::size_t>(y) * kGifWidth;
    if (sourceRow == previousRow) {
      std::copy_n(out - kGifWidth, kGifWidth, out);  // a row shown twice
      continue;
    }
    const std::uint8_t* row = source + static_cast<std::size_t>(sourceRow) * picture.width;
    for (int x = 0; x < kGifWidth; ++x) out[x] = row[columns[x]];
    previousRow = sourceRow;
  }
  return frame;
}

bool GifFrame::looksLike(const GifFrame& other) const {
  if (colours == other.colours) return indices == other.indices;
  if (indices.size() != other.indices.size()) return false;
  const auto packed = [](const std::vector<Rgb8>& table) {
    std::array<std::uint32_t, 256> out{};
    for (std::size_t i = 0; i < table.size() && i < out.size(); ++i)
      out[i] = (std::uint32_t{table[i].r} << 16) | (std::uint32_t{table[i].g} << 8) | table[i].b;
    return out;
  };
  const auto mine = packed(colours), theirs = packed(other.colours);
  for (std::size_t i = 0; i < indices.size(); ++i)
    if (mine[indices[i]] != theirs[other.indices[i]]) return false;
  return true;
}

namespace {

// The screen as the GIF shows it, from the colours the renderer knows (no colour search).
GifFrame screenFrame(const Machine& machine) {
  IndexedImage image;
  renderScreenIndexed(machine, image);
  Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels = std::move(image.pixels);
  picture.palette = std::move(image.palette);
  return GifFrame::from(picture);
}

}  // namespace

// --- the encoder ---

namespace {

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

constexpr std::uint32_t kNoColour = 0xFF000000u;  // no 24-bit colour packs to it
std::uint32_t pack(const Rgb8& c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }
Rgb8 unpack(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

ColourMap makeMap(const std::vector<Rgb8>& colours) {
  int size = 2;
  while (size < static_cast<int>(colours.size())) size *= 2;
  std::vector<GifColorType> entries(size, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < colours.size(); ++i) entries[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};
  ColourMap map(GifMakeMapObject(size, entries.data()));
  if (!map) throw RecordError("out of memory for a GIF colour table");
  return map;
}

}  // namespace

GifEncoder::GifEncoder(int fd, std::string name) : name_(std::move(name)) {
  int error = 0;
  gif_ = EGifOpenFileHandle(fd, &error);
  if (!gif_) {
    ::close(fd);
    throw RecordError("cannot write " + name_ + ": " + GifErrorString(error));
  }
  EGifSetGifVersion(gif_, true);
  if (EGifPutScreenDesc(gif_, kGifWidth, kGifHeight, 8, 0, nullptr) == GIF_ERROR) fail(gif_->Error);
  // Loop for ever (the NETSCAPE2.0 application extension, loop count 0).
  static const char kApplication[] = "NETSCAPE2.0";
  static const unsigned char kLoop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, kApplication) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
    fail(gif_->Error);
  canvas_.resize(static_cast<std::size_t>(kGifWidth) * kGifHeight);
}

GifEncoder::~GifEncoder() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

void GifEncoder::fail(int errorCode) {
  std::string why = GifErrorString(errorCode) ? GifErrorString(errorCode) : "giflib failed";
  if (errorCode == E_GIF_ERR_WRITE_FAILED && errno != 0) why += std::string(" (") + std::strerror(errno) + ")";
  throw RecordError("cannot write " + name_ + ": " + why);
}

void GifEncoder::add(const GifFrame& frame, std::uint64_t delayCs) {
  std::uint64_t left = delayCs;
  bool repeat = false;
  do {
    const int part = static_cast<int>(std::min<std::uint64_t>(left, 0xFFFF));
    put(frame, part, repeat);
    left -= static_cast<std::uint64_t>(part);
    repeat = true;
  } while (left > 0);
}

void GifEncoder::put(const GifFrame& frame, int delayCs, bool unchangedPixel) {
  if (!gif_) throw RecordError("cannot write " + name_ + ": the file is closed");
  if (frame.indices.size() != canvas_.size() || frame.colours.empty() || frame.colours.size() > 256)
    throw RecordError("cannot write " + name_ + ": malformed frame");
  // The frame's colours packed, and past its table a value no colour has, so that a stray index
  // shows as a change and is caught below.
  std::array<std::uint32_t, 256> packed;
  packed.fill(kNoColour);
  for (std::size_t i = 0; i < frame.colours.size(); ++i) packed[i] = pack(frame.colours[i]);

  // The rectangle that changed since the last frame (all of it for the first).
  int left = 0, top = 0, right = kGifWidth - 1, bottom = kGifHeight - 1;
  if (!first_) {
    left = kGifWidth;
    top = kGifHeight;
    right = -1;
    bottom = -1;
    if (!unchangedPixel) {
      for (int y = 0; y < kGifHeight; ++y) {
        const std::size_t rowStart = static_cast<std::size_t>(y) * kGifWidth;
        const std::uint8_t* indices = frame.indices.data() + rowStart;
        const std::uint32_t* shown = canvas_.data() + rowStart;
        int x = 0;
        while (x < kGifWidth && packed[indices[x]] == shown[x]) ++x;
        if (x == kGifWidth) continue;
        int last = kGifWidth - 1;
        while (packed[indices[last]] == shown[last]) --last;
        left = std::min(left, x);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
      }
    }
  }
  if (right >= 0) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        if (packed[frame.indices[static_cast<std::size_t>(y) * kGifWidth + x]] == kNoColour)
          throw RecordError("cannot write " + name_ + ": malformed frame");
  }

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delayCs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t extensionSize = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionSize), extension) == GIF_ERROR)
    fail(gif_->Error);

  if (right < 0) {
    // Nothing changed: one pixel, of the colour already there, carries the delay.
    const ColourMap map = makeMap({unpack(canvas_[0])});
    GifPixelType pixel = 0;
    if (EGifPutImageDesc(gif_, 0, 0, 1, 1, false, map.get()) == GIF_ERROR || EGifPutLine(gif_, &pixel, 1) == GIF_ERROR)
      fail(gif_->Error);
    return;
  }
  const int width = right - left + 1;
  const ColourMap map = makeMap(frame.colours);
  if (EGifPutImageDesc(gif_, left, top, width, bottom - top + 1, false, map.get()) == GIF_ERROR) fail(gif_->Error);
  std::vector<GifPixelType> row(static_cast<std::size_t>(width));
  for (int y = top; y <= bottom; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * kGifWidth + left;
    std::copy_n(frame.indices.begin() + static_cast<std::ptrdiff_t>(start), width, row.begin());
    if (EGifPutLine(gif_, row.data(), width) == GIF_ERROR) fail(gif_->Error);
    for (int x = 0; x < width; ++x) canvas_[start + x] = packed[row[x]];
  }
  first_ = false;
}

void GifEncoder::close() {
  if (!gif_) return;
  int error = 0;
  errno = 0;
  GifFileType* gif = gif_;
  gif_ = nullptr;
  if (EGifCloseFile(gif, &error) == GIF_ERROR) fail(error);
}

// --- the recorder ---

GifRecorder::GifRecorder(std::filesystem::path file, ErrorSink onError)
    : file_(std::move(file)), onError_(std::move(onError)) {
  // The finished file is renamed onto the target at the end: refused now, before anything
  // plays, when that could not be done (a folder) or would replace what is not a file (a FIFO, a
  // device).
  std::error_code ec;
  const std::filesystem::file_status target = std::filesystem::status(file_, ec);
  if (std::filesystem::is_directory(target))
    throw RecordError("cannot write " + file_.string() + ": " + std::strerror(EISDIR));
  if (std::filesystem::exists(target) && !std::filesystem::is_regular_file(target))
    throw RecordError("cannot write " + file_.string() + ": not a regular file");
  // A temporary file beside the target, so that the rename at the end stays on one file system.
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp_ = file_;
    temp_ += "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
    fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 99))
      throw RecordError("cannot write " + file_.string() + ": " + std::strerror(errno));
  }
  try {
    encoder_ = std::make_unique<GifEncoder>(fd, file_.string());
  } catch (...) {
    ::unlink(temp_.c_str());
    throw;
  }
}

GifRecorder::~GifRecorder() {
  if (!finished_ && !failed_) discard();
}

std::uint64_t GifRecorder::clockCs(std::uint64_t retraces) const {
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(retraces) * 100.0 / kRetraceHz)) +
         holds_ * kGifKeyWaitHoldCs;
}

void GifRecorder::retrace(const Machine& machine) {
  if (failed_ || finished_) return;
  const std::uint64_t number = machine.retraceNumber();
  if (!started_) {
    started_ = true;
  } else if (keyWaitSinceRetrace_) {
    retraces_ += 1;  // the wait itself is the hold
  } else {
    retraces_ += number > lastRetraceNumber_ ? number - lastRetraceNumber_ : 1;
  }
  lastRetraceNumber_ = number;
  keyWaitSinceRetrace_ = false;
  // A screen made of the same inputs as the last one shows the same picture: the frame being
  // shown (which always looks like the last one that arrived) goes on.
  if (!screen_.changed(machine) && pending_) return;
  try {
    arrive(screenFrame(machine), clockCs(retraces_));
  } catch (const std::exception& e) {
    report(e.what());
  }
}

void GifRecorder::keyWait(const Machine& machine) {
  if (!started_ || failed_ || finished_) return;
  // The screen as the wait finds it is what the monitor shows from its next refresh on, for the
  // length of the hold; the retrace that follows the wait comes after the hold.
  const std::uint64_t at = clockCs(retraces_ + 1);
  ++holds_;
  keyWaitSinceRetrace_ = true;
  if (!screen_.changed(machine)) return;
  try {
    arrive(screenFrame(machine), at);
  } catch (const std::exception& e) {
    report(e.what());
  }
}

void GifRecorder::arrive(GifFrame frame, std::uint64_t atCs) {
  if (!pending_) {
    pending_ = Held{std::move(frame), atCs};
    return;
  }
  if (frame.looksLike(pending_->frame)) return;
  const std::uint64_t delay = atCs - pending_->startCs;
  if (delay >= kGifMinDelayCs) {
    emit(std::move(pending_->frame), delay);
    pending_ = Held{std::move(frame), atCs};
  } else {
    pending_->frame = std::move(frame);  // too short: the later picture takes its place
  }
}

void GifRecorder::emit(GifFrame frame, std::uint64_t delayCs) {
  if (ready_ && ready_->first.looksLike(frame)) {
    ready_->second += delayCs;
    return;
  }
  flushReady();
  ready_.emplace(std::move(frame), delayCs);
}

void GifRecorder::flushReady() {
  if (!ready_) return;
  encoder_->add(ready_->first, ready_->second);
  ready_.reset();
}

void GifRecorder::finish(const Machine&) {
  if (failed_ || finished_) return;
  try {
    if (pending_) {
      const std::uint64_t delay = clockCs(retraces_ + 1) - pending_->startCs;
      if (delay >= kGifMinDelayCs || !ready_) {
        emit(std::move(pending_->frame), std::max<std::uint64_t>(delay, kGifMinDelayCs));
      } else {
        ready_->first = std::move(pending_->frame);
        ready_->second += delay;
      }
      pending_.reset();
    }
    flushReady();
    encoder_->close();
    encoder_.reset();
    std::error_code ec;
    std::filesystem::rename(temp_, file_, ec);
    if (ec) throw RecordError("cannot write " + file_.string() + ": " + ec.message());
    finished_ = true;
  } catch (const std::exception& e) {
    report(e.what());
  }
}

void GifRecorder::report(const std::string& message) {
  failed_ = true;
  discard();
  if (onError_) onError_(message);
}

void GifRecorder::discard() {
  encoder_.reset();
  pending_.reset();
  ready_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

}  // namespace pc
