// Recording the run as a video: decoded again with FFmpeg's libraries, its frames at the
// moments of the run's frames and its length; its kinds, sizes and errors.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "display/scaler.h"
#include "display/screen.h"
#include "error/release.h"
#include "files/output.h"
#include "record/screenshot.h"
#include "support.h"
#include "video/video.h"

using testing_support::freshMachine;
using testing_support::runProgram;
using testing_support::TempDir;

void pc_main();

namespace {

constexpr double kTick = 1.0 / pc::kVideoTicksPerSecond;

// A video read back: each frame as RGB at its presentation time, and the stream's end (the
// last packet's time plus its duration), in seconds.
class VideoReader {
 public:
  explicit VideoReader(const std::filesystem::path& file) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open");
    format_.reset(format);
    if (avformat_find_stream_info(format_.get(), nullptr) < 0) throw std::runtime_error("no stream info");
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) throw std::runtime_error("no video stream");
    codec_.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(codec_.get(), format_->streams[stream_]->codecpar);
    if (avcodec_open2(codec_.get(), codec, nullptr) < 0) throw std::runtime_error("cannot open the decoder");
    width = codec_->width;
    height = codec_->height;
    codecName = codec->name;
    pixelFormat = codec_->pix_fmt;
    timeBase = format_->streams[stream_]->time_base;
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
  }

  // The next frame, or false at the end.
  bool next(std::vector<std::uint8_t>& rgb, double& at) {
    for (;;) {
      const int got = avcodec_receive_frame(codec_.get(), frame_.get());
      if (got == 0) {
        at = static_cast<double>(frame_->best_effort_timestamp) * av_q2d(timeBase);
        toRgb(rgb);
        return true;
      }
      if (got == AVERROR_EOF) return false;
      if (flushed_) return false;
      if (av_read_frame(format_.get(), packet_.get()) < 0) {
        flushed_ = true;
        avcodec_send_packet(codec_.get(), nullptr);
        continue;
      }
      if (packet_->stream_index == stream_) {
        end = std::max(end, static_cast<double>(packet_->pts + packet_->duration) * av_q2d(timeBase));
        avcodec_send_packet(codec_.get(), packet_.get());
      }
      av_packet_unref(packet_.get());
    }
  }

  int width = 0, height = 0;
  std::string codecName;
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  AVRational timeBase{};
  double end = 0;  // known once next() has returned false

 private:
  void toRgb(std::vector<std::uint8_t>& rgb) {
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    convert_.reset(sws_getCachedContext(convert_.release(), width, height, static_cast<AVPixelFormat>(frame_->format),
                                        width, height, AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                        nullptr, nullptr));
    std::uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {width * 3};
    sws_scale(convert_.get(), frame_->data, frame_->linesize, 0, height, planes, strides);
  }

  std::unique_ptr<AVFormatContext, pc::Release<[](AVFormatContext* p) { avformat_close_input(&p); }>> format_;
  std::unique_ptr<AVCodecContext, pc::Release<[](AVCodecContext* p) { avcodec_free_context(&p); }>> codec_;
  std::unique_ptr<AVFrame, pc::Release<[](AVFrame* p) { av_frame_free(&p); }>> frame_;
  std::unique_ptr<AVPacket, pc::Release<[](AVPacket* p) { av_packet_free(&p); }>> packet_;
  std::unique_ptr<SwsContext, pc::Release<sws_freeContext>> convert_;
  int stream_ = -1;
  bool flushed_ = false;
};

// The screen at each retrace and at the key wait, each picture kept once.
class ScreenLog : public pc::Observer {
 public:
  void retrace(const pc::Machine& machine, bool) override { shown.push_back(keep(machine)); }
  void keyWait(const pc::Machine& machine, bool) override {
    keyWaitAt = shown.size();
    keyWaitScreen = keep(machine);
  }
  std::vector<pc::Picture> pictures;
  std::vector<std::size_t> shown;  // the picture of each retrace
  std::size_t keyWaitAt = 0, keyWaitScreen = 0;

 private:
  std::size_t keep(const pc::Machine& machine) {
    pc::Picture image;
    pc::renderScreen(machine, image);
    if (pictures.empty() || pictures.back().pixels != image.pixels || pictures.back().width != image.width)
      pictures.push_back(std::move(image));
    return pictures.size() - 1;
  }
};

// `image` as the video must show it: sharp-scaled into the largest 4:3 rectangle of w x h.
std::vector<std::uint8_t> sharpRgb(const pc::Picture& image, int w, int h) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0);
  pc::PictureScaler(pc::Scaling::Sharp)
      .draw(image, {}, reinterpret_cast<std::uint8_t*>(pixels.data()), w * 4, pc::fitPicture(w, h), true);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const std::uint32_t p : pixels)
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                           static_cast<std::uint8_t>(p)});
  return rgb;
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::string threeLineStory() { return "The first line of a short story,\r\nits second line,\r\nand its last.\r\n"; }

}  // namespace

// The opening (with a story of three lines) recorded as each kind of video: decoded with the
// same libraries, at the middle of each moment of the run (a retrace, or the key wait's hold)
// the video shows that moment's screen as sharp scales it, within what the codec loses (a
// PSNR of at least 30 dB against the scaled picture, the YUV 4:2:0 conversion included), and
// it lasts as long as the run plus the two seconds of the hold.
TEST(Video, RecorderTheOpeningDecodesToTheScreenOfEachMomentForAsLongAsTheRun) {
  TempDir dir;
  std::filesystem::copy(QUORVANE_SOURCE_DATA_DIR, dir.path() / "data", std::filesystem::copy_options::recursive);
  dir.write("data/misc/stryline", threeLineStory());
  const struct {
    const char* name;
    pc::VideoSize size;
    const char* codec;
    double lengthSlack;  // MP4 keeps the ticks, WebM milliseconds
  } cases[] = {
      {"run.mp4", {640, 480}, "h264", kTick},
      {"run.webm", {640, 480}, "vp9", 0.001},
      {"wide.mp4", {854, 480}, "h264", kTick},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Machine& m = freshMachine();
    testing_support::UseDataDir data(dir.path() / "data");
    const auto file = dir.path() / c.name;
    std::string error;
    m.addObserver(std::make_shared<pc::VideoRecorder>(file, c.size, [&](const std::string& e) { error = e; }));
    auto log = std::make_shared<ScreenLog>();
    m.addObserver(log);
    pc_main();
    m.shutdown();
    ASSERT_EQ(error, "");
    ASSERT_GT(log->keyWaitAt, 0u);

    // The moments: retrace j from j retraces on (after the key wait, two seconds later), the key
    // wait's screen from the refresh after the last retrace before it, for two seconds.
    struct Moment {
      std::size_t picture;
      double from, until;
    };
    std::vector<Moment> moments;
    const double retrace = 1.0 / pc::kRetraceHz, hold = 2.0;
    for (std::size_t j = 0; j < log->shown.size(); ++j) {
      const double at = static_cast<double>(j) * retrace + (j >= log->keyWaitAt ? hold : 0);
      if (j == log->keyWaitAt) moments.push_back({log->keyWaitScreen, at - hold, at});
      moments.push_back({log->shown[j], at, at + retrace});
    }

    VideoReader video(file);
    EXPECT_EQ(video.codecName.substr(0, 4), std::string(c.codec).substr(0, 4));
    EXPECT_EQ(video.pixelFormat, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(video.width, c.size.width);
    ASSERT_EQ(video.height, c.size.height);
    std::vector<std::uint8_t> current, upcoming, expected;
    double currentAt = 0, upcomingAt = 0;
    ASSERT_TRUE(video.next(current, currentAt));
    EXPECT_NEAR(currentAt, 0.0, 1e-9);
    bool more = video.next(upcoming, upcomingAt);
    double worst = 99;
    std::size_t frames = 1, worstMoment = 0;
    for (std::size_t i = 0; i < moments.size(); ++i) {
      const double middle = (moments[i].from + moments[i].until) / 2;
      while (more && upcomingAt <= middle) {
        std::swap(current, upcoming);
        currentAt = upcomingAt;
        more = video.next(upcoming, upcomingAt);
        ++frames;
      }
      if (i == 0 || moments[i].picture != moments[i - 1].picture)
        expected = sharpRgb(log->pictures[moments[i].picture], c.size.width, c.size.height);
      const double quality = psnr(current, expected);
      if (quality < worst) {
        worst = quality;
        worstMoment = i;
      }
    }
    while (more) {
      more = video.next(upcoming, upcomingAt);
      ++frames;
    }
    EXPECT_GE(worst, 30.0) << "at moment " << worstMoment << " of " << moments.size();
    // One frame for each new picture; the same picture is held, not repeated.
    std::size_t pictures = 1;
    for (std::size_t i = 1; i < moments.size(); ++i) pictures += moments[i].picture != moments[i - 1].picture;
    EXPECT_EQ(frames, pictures);
    const double length = static_cast<double>(log->shown.size()) * retrace + hold;
    EXPECT_NEAR(video.end, length, c.lengthSlack);
    // Nothing else is left beside the data and the videos (no temporary file).
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      entries += entry.path().filename() != "data";
    EXPECT_EQ(entries, static_cast<std::size_t>(&c - cases + 1));
  }
}

// The command line's videos that cannot be made end the run before it starts, with status 2 and
// the file named; a write that fails on the way (a full device, written directly) ends it with
// status 2 too. Nothing is left behind.
TEST(Video, ProgramAVideoThatCannotBeMadeEndsTheRunWithTwo) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "taken.mp4");
  std::string whyNot;
  const auto full = testing_support::makeFullDevice(dir, "full.mp4", whyNot);
  struct Case {
    std::string file, message;
  } cases[] = {
      {(dir.path() / "run.avi").string(), "a video's name ends in .mp4 or .webm"},
      {(dir.path() / "run").string(), "a video's name ends in .mp4 or .webm"},
      {(dir.path() / "taken.mp4").string(), ""},
      {full.string(), "No space left on device"},
  };
  for (const auto& c : cases) {
    if (c.file.empty()) {
      ADD_FAILURE() << "no full device: " << whyNot;
      continue;
    }
    SCOPED_TRACE(c.file);
    const auto run = runProgram({"--headless", "--video", c.file});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("quorvane: cannot write " + c.file + ": " + c.message, 0), 0u) << run.err;
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"full.mp4", "taken.mp4"}));
}

#ifdef QUORVANE_NOENCODER
// A system whose libavcodec lacks the kind's encoder (a preload shim finds no encoder by name):
// a clear error before the run, naming what is missing.
TEST(Video, ProgramAMissingEncoderIsAClearError) {
  TempDir dir;
  const struct {
    const char* name;
    const char* missing;
  } cases[] = {
      {"run.mp4", "H.264 encoder (libx264)"},
      {"run.webm", "VP9 encoder (libvpx-vp9)"},
  };
  ::setenv("LD_PRELOAD", QUORVANE_NOENCODER, 1);
  for (const auto& c : cases) {
    const std::string file = (dir.path() / c.name).string();
    const auto run = runProgram({"--headless", "--video", file});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.err, "quorvane: cannot write " + file + ": this system's libavcodec has no " + c.missing + "\n");
  }
  ::unsetenv("LD_PRELOAD");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
#endif

// The encoder's module is found from the program's own folder, wherever the program is: a copy
// of the program, with the module where the same path from its folder leads, records; with
// nothing there, something that is not the module, or a module of another build (whose maker
// would abort), it says so before the run, with status 2, and leaves no video.
TEST(Video, ProgramFindsTheVideoEncoderFromItsOwnFolder) {
  TempDir dir;
  const std::filesystem::path built = QUORVANE_VIDEO_MODULE, exe = QUORVANE_EXE;
  const auto program = dir.path() / "programs" / exe.filename();
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(exe, program);
  const auto module = (program.parent_path() / std::filesystem::relative(built, exe.parent_path())).lexically_normal();
  ASSERT_EQ(module.string().rfind(dir.path().string() + "/", 0), 0u) << module;
  const auto place = [&](const std::filesystem::path& from) {
    std::filesystem::create_directories(module.parent_path());
    std::filesystem::copy_file(from, module, std::filesystem::copy_options::overwrite_existing);
  };
  const std::string cannot = ": cannot load the video encoder: " + module.string();
  const struct {
    const char* what;
    std::function<void()> put;
    std::string message;  // the start of the error, after "quorvane: cannot write FILE"
  } cases[] = {
      {"nothing", [] {}, cannot + ": cannot open shared object file: No such file or directory\n"},
      {"a text file", [&] { place(dir.write("text", "not a module\n")); }, cannot + ": "},
#ifdef QUORVANE_NOENCODER
      {"another shared object", [&] { place(QUORVANE_NOENCODER); }, cannot + " has no pc_video_encoder_module\n"},
#endif
      {"a module of another build", [&] { place(QUORVANE_OTHER_BUILD_MODULE); }, cannot + " is of another build\n"},
  };
  const auto video = dir.path() / "run.mp4";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.put();
    const auto run = testing_support::runExecutable(program, {"--headless", "--video", video.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("quorvane: cannot write " + video.string() + c.message, 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(video));
  }
  place(built);
  const auto run = testing_support::runExecutable(program, {"--headless", "--video", video.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  VideoReader reader(video);
  std::vector<std::uint8_t> rgb;
  double at = 0;
  EXPECT_TRUE(reader.next(rgb, at));
  EXPECT_EQ(reader.codecName, "h264");
}

// A FIFO or a device is a video whatever its name: an MP4 (fragmented, as it cannot seek back)
// unless its name asks for WebM. Into /dev/stdout, a pipe, the video has standard output to itself
// and what the program prints goes to standard error.
TEST(Video, ProgramAVideoIntoAPipeOrAFifoNeedsNoKindInItsName) {
  TempDir dir;
  const std::string err = (dir.path() / "err").string();
  std::FILE* pipe = ::popen(("exec " QUORVANE_EXE " --headless --video /dev/stdout 2>" + err).c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string bytes;
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) bytes.append(chunk, got);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(4, 4), "ftyp");
  const auto file = dir.write("piped.mp4", bytes);
  VideoReader piped(file);
  EXPECT_EQ(piped.codecName, "h264");
  std::vector<std::uint8_t> rgb;
  double at = 0;
  EXPECT_TRUE(piped.next(rgb, at));
  std::ifstream said(err);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), {}).rfind("Quorvane", 0), 0u);  // the banner

  // A FIFO without a kind in its name: an MP4.
  const auto fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto reading = std::async(std::launch::async, [&fifo] {
    std::ifstream in(fifo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  });
  const auto run = runProgram({"--headless", "--video", fifo.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // a reader still waiting (the run failed) sees the end
  EXPECT_EQ(reading.get().substr(4, 4), "ftyp");
}

TEST(Video, ProgramRecordsAVideoBesideTheGif) {
  TempDir dir;
  const auto run = runProgram({"--headless", "--video", (dir.path() / "o.webm").string(), "--video-size", "320x240",
                               "--gif", (dir.path() / "o.gif").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  VideoReader video(dir.path() / "o.webm");
  EXPECT_EQ(video.width, 320);
  EXPECT_EQ(video.height, 240);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// The program's own fatal error (no title picture) ends the run with status 1; the video is
// complete up to the error's text screen, which it shows at its end.
TEST(Video, ProgramAFatalErrorLeavesItsVideoComplete) {
  TempDir dir;
  std::filesystem::copy(QUORVANE_SOURCE_DATA_DIR, dir.path() / "data", std::filesystem::copy_options::recursive);
  dir.write("data/misc/stryline", threeLineStory());
  std::filesystem::remove(dir.path() / "data/graphics/title.pcx");
  const auto file = dir.path() / "fatal.mp4";
  const auto run = runProgram({"--headless", "--data", (dir.path() / "data").string(), "--video", file.string()});
  EXPECT_EQ(run.status, 1);
  VideoReader video(file);
  std::vector<std::uint8_t> rgb, last;
  double at = 0, lastAt = -1;
  while (video.next(rgb, at)) {
    EXPECT_GT(at, lastAt);
    lastAt = at;
    std::swap(rgb, last);
  }
  EXPECT_GT(video.end, lastAt);
  EXPECT_GT(video.end, 1.0);  // the banner and its fade, the crawl
  // The last picture is a text screen: grey text on black, mostly black.
  std::size_t dark = 0;
  for (const std::uint8_t v : last) dark += v < 40;
  EXPECT_GT(dark, last.size() * 9 / 10);
}

TEST(Video, TheKindComesFromTheName) {
  EXPECT_EQ(pc::videoKindOf("run.mp4"), pc::VideoKind::Mp4);
  EXPECT_EQ(pc::videoKindOf("a/b.MP4"), pc::VideoKind::Mp4);
  EXPECT_EQ(pc::videoKindOf("run.webm"), pc::VideoKind::Webm);
  EXPECT_EQ(pc::videoKindOf("run.mp4.gif"), std::nullopt);
  EXPECT_EQ(pc::videoKindOf(".mp4"), std::nullopt);  // a hidden file named mp4, no extension
  EXPECT_EQ(pc::videoKindOf("run"), std::nullopt);
}
