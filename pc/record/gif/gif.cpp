#include "gif/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <span>
#include <unordered_map>

#include "display/screen.h"
#include "error/quote.h"
#include "files/output.h"

namespace pc {

// --- frames on the logical screen ---

Picture gifFrame(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) throw Error("an empty picture cannot go into a GIF");
  Picture frame;
  frame.width = kGifWidth;
  frame.height = kGifHeight;
  frame.pixels.resize(static_cast<std::size_t>(kGifWidth) * kGifHeight);
  std::vector<int> columns(kGifWidth);
  for (int x = 0; x < kGifWidth; ++x) columns[x] = x * picture.width / kGifWidth;

  // The source's index of each pixel: the picture's own, or one into its exact colour list.
  std::vector<std::uint8_t> rgbIndices;
  const std::uint8_t* source = picture.pixels.data();
  if (picture.indexed()) {
    frame.palette = picture.palette;
  } else {
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    rgbIndices.resize(count);
    // The picture's colours in order of appearance. Past 256 colours, start again reduced.
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    for (const std::uint32_t mask : {0xFFFFFFu, 0xE0E0C0u}) {
      indexOf.clear();
      frame.palette.clear();
      bool tooMany = false;
      for (std::size_t i = 0; i < count && !tooMany; ++i) {
        const std::uint8_t* p = &picture.pixels[i * 3];
        const std::uint32_t key = ((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]) & mask;
        const auto [at, added] = indexOf.try_emplace(key, static_cast<std::uint8_t>(frame.palette.size()));
        if (added) {
          if (frame.palette.size() == 256) {
            tooMany = true;
            break;
          }
          frame.palette.push_back({static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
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
    std::uint8_t* out = frame.pixels.data() + static_cast<std::size_t>(y) * kGifWidth;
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

namespace {

// The screen as the GIF shows it, from the colours the renderer knows (no colour search).
Picture screenFrame(const Machine& machine) {
  Picture picture;
  renderScreenIndexed(machine, picture);
  return gifFrame(picture);
}

}  // namespace

// --- the encoder ---

namespace {

using ColourMap = std::unique_ptr<ColorMapObject, Release<GifFreeMapObject>>;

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
  if (!map) throw Error("out of memory for a GIF colour table");
  return map;
}

}  // namespace

// giflib's output: all of the bytes to the output, or none after an error, kept for the message.
int GifEncoder::writeOut(GifFileType* gif, const GifByteType* bytes, int length) {
  Sink& sink = *static_cast<Sink*>(gif->UserData);
  try {
    sink.output->write(std::span(bytes, static_cast<std::size_t>(length)));
  } catch (const std::exception& e) {
    if (sink.error.empty()) sink.error = e.what();
    return 0;
  }
  return length;
}

void GifEncoder::closeGif(GifFileType* gif) { EGifCloseFile(gif, nullptr); }

GifEncoder::GifEncoder(outfile::Output& output, std::string name) : name_(std::move(name)), sink_{&output, {}} {
  int error = 0;
  gif_.reset(EGifOpen(&sink_, writeOut, &error));
  if (!gif_) throw Error("cannot write " + name_ + ": " + GifErrorString(error));
  EGifSetGifVersion(gif_.get(), true);
  // Loop for ever (the NETSCAPE2.0 application extension, loop count 0).
  static const char kApplication[] = "NETSCAPE2.0";
  static const unsigned char kLoop[] = {1, 0, 0};
  GifFileType* gif = gif_.get();
  if (EGifPutScreenDesc(gif, kGifWidth, kGifHeight, 8, 0, nullptr) == GIF_ERROR ||
      EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 11, kApplication) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR)
    fail(gif->Error);
  canvas_.resize(static_cast<std::size_t>(kGifWidth) * kGifHeight);
}

GifEncoder::~GifEncoder() = default;

void GifEncoder::fail(int errorCode) {
  if (errorCode == E_GIF_ERR_WRITE_FAILED && !sink_.error.empty()) throw Error(sink_.error);
  const char* why = GifErrorString(errorCode);
  throw Error("cannot write " + name_ + ": " + (why ? why : "giflib failed"));
}

void GifEncoder::add(const Picture& frame, std::uint64_t delayCs) {
  std::uint64_t left = delayCs;
  bool repeat = false;
  do {
    const int part = static_cast<int>(std::min<std::uint64_t>(left, 0xFFFF));
    put(frame, part, repeat);
    left -= static_cast<std::uint64_t>(part);
    repeat = true;
  } while (left > 0);
}

void GifEncoder::put(const Picture& frame, int delayCs, bool unchangedPixel) {
  if (!gif_) throw Error("cannot write " + name_ + ": the file is closed");
  if (frame.pixels.size() != canvas_.size() || frame.palette.empty() || frame.palette.size() > 256)
    throw Error("cannot write " + name_ + ": malformed frame");
  // The frame's colours packed, and past its table a value no colour has, so that a stray index
  // shows as a change and is caught below.
  std::array<std::uint32_t, 256> packed;
  packed.fill(kNoColour);
  for (std::size_t i = 0; i < frame.palette.size(); ++i) packed[i] = pack(frame.palette[i]);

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
        const std::uint8_t* indices = frame.pixels.data() + rowStart;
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
        if (packed[frame.pixels[static_cast<std::size_t>(y) * kGifWidth + x]] == kNoColour)
          throw Error("cannot write " + name_ + ": malformed frame");
  }

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delayCs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t extensionSize = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionSize), extension) == GIF_ERROR)
    fail(gif_->Error);

  if (right < 0) {
    // Nothing changed: one pixel, of the colour already there, carries the delay.
    const ColourMap map = makeMap({unpack(canvas_[0])});
    GifPixelType pixel = 0;
    if (EGifPutImageDesc(gif_.get(), 0, 0, 1, 1, false, map.get()) == GIF_ERROR || EGifPutLine(gif_.get(), &pixel, 1) == GIF_ERROR)
      fail(gif_->Error);
    return;
  }
  const int width = right - left + 1;
  const ColourMap map = makeMap(frame.palette);
  if (EGifPutImageDesc(gif_.get(), left, top, width, bottom - top + 1, false, map.get()) == GIF_ERROR) fail(gif_->Error);
  std::vector<GifPixelType> row(static_cast<std::size_t>(width));
  for (int y = top; y <= bottom; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * kGifWidth + left;
    std::copy_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(start), width, row.begin());
    if (EGifPutLine(gif_.get(), row.data(), width) == GIF_ERROR) fail(gif_->Error);
    for (int x = 0; x < width; ++x) canvas_[start + x] = packed[row[x]];
  }
  first_ = false;
}

void GifEncoder::close() {
  if (!gif_) return;
  int error = 0;
  if (EGifCloseFile(gif_.release(), &error) == GIF_ERROR) fail(error);
}

// --- the recorder ---

GifRecorder::GifRecorder(std::filesystem::path file, RecordErrorSink onError)
    : Recorder(std::move(onError)), file_(std::move(file)), output_(std::make_unique<outfile::Output>(file_)) {
  encoder_ = std::make_unique<GifEncoder>(*output_, printableName(file_.native()));
}

GifRecorder::~GifRecorder() = default;

void GifRecorder::record(const Machine& machine, bool newScreen) {
  const std::uint64_t at = clock_.retrace(machine.retraceNumber()).centiseconds(kGifKeyWaitHoldCs);
  // A screen made of the same inputs as the last one shows the same picture: the frame being
  // shown (which always looks like the last one that arrived) goes on.
  if (!newScreen && pending_) return;
  arrive(screenFrame(machine), at);
}

void GifRecorder::recordKeyWait(const Machine& machine, bool newScreen) {
  if (!clock_.started()) return;
  // The screen as the wait finds it is what the monitor shows from its next refresh on, for the
  // length of the hold; the retrace that follows the wait comes after the hold.
  const std::uint64_t at = clock_.keyWait().centiseconds(kGifKeyWaitHoldCs);
  if (!newScreen) return;
  arrive(screenFrame(machine), at);
}

void GifRecorder::arrive(Picture frame, std::uint64_t atCs) {
  if (!pending_) {
    pending_ = Held{std::move(frame), atCs};
    return;
  }
  if (looksAlike(frame, pending_->frame)) return;
  const std::uint64_t delay = atCs - pending_->startCs;
  if (delay >= kGifMinDelayCs) {
    emit(std::move(pending_->frame), delay);
    pending_ = Held{std::move(frame), atCs};
  } else {
    pending_->frame = std::move(frame);  // too short: the later picture takes its place
  }
}

void GifRecorder::emit(Picture frame, std::uint64_t delayCs) {
  if (ready_ && looksAlike(ready_->first, frame)) {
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

void GifRecorder::complete(const Machine&) {
  // A run that ended before its first retrace recorded nothing: an earlier file stays.
  if (!clock_.started()) {
    abandon();
    return;
  }
  if (pending_) {
    const std::uint64_t delay = clock_.end().centiseconds(kGifKeyWaitHoldCs) - pending_->startCs;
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
  output_->commit();
}

void GifRecorder::abandon() noexcept {
  encoder_.reset();
  pending_.reset();
  ready_.reset();
  if (output_) output_->discard();
}

std::shared_ptr<Observer> gif::make(const std::filesystem::path& file, RecordErrorSink onError) {
  return std::make_shared<GifRecorder>(file, std::move(onError));
}

}  // namespace pc
