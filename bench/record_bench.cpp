// A whole headless run of the opening, bare, with each recorder (the video as MP4 and as WebM)
// and with all three at once (frames, GIF and MP4): time per run and frames (retraces) per second.
// What the machine's one decision a frame, "is this a new screen?", costs three recorders
// (BM_RunWatchedThrice). And the window's drawing over a whole run, without a window: each screen
// that changed rendered and scaled into a 1080x810 framebuffer each way, as the window does it
// (BM_RunDrawn/WAY/1080/810), and sharp beside crt at the larger windows of BM_ScaleSize, up to
// fullscreen at 3840x2160 (BM_RunDrawn/WAY/W/H). The CPU column is the whole process's (MeasureProcessCPUTime): the
// encoders' own threads (x264's, libvpx's) count, not only the benchmark's thread.
//
//   build/bench/quorvane_bench --benchmark_filter=Run   (from data/)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/scaler.h"
#include "display/screen.h"
#include "hardware/machine.h"
#include "headless/headless.h"
#include "frames/frames.h"
#include "gif/gif.h"
#include "video/video.h"

void pc_main();

namespace {

// The program's console output goes to /dev/null while it runs, so the report stays readable.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

std::filesystem::path scratch() {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("quorvane-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

enum class Recording { None, Frames, Gif, Mp4, Webm, AllThree, Watched, Drawn };

// The window's drawing, at each retrace whose screen changed.
class Drawing : public pc::Observer {
 public:
  Drawing(pc::Scaling scaling, int width, int height)
      : width_(width), height_(height), scaler_(scaling), framebuffer_(static_cast<std::size_t>(width) * height) {}
  void retrace(const pc::Machine& machine, bool newScreen) override {
    if (!newScreen) return;
    pc::renderScreenIndexed(machine, image_);
    const pc::PictureRect rect = pc::placePicture(scaler_.scaling(), image_.width, image_.height, width_, height_);
    scaler_.draw(image_, {}, reinterpret_cast<std::uint8_t*>(framebuffer_.data()), width_ * 4, rect, false);
    benchmark::DoNotOptimize(framebuffer_.data());
    ++frames;
  }
  std::uint64_t frames = 0;

 private:
  int width_, height_;
  pc::Picture image_;
  pc::PictureScaler scaler_;
  std::vector<std::uint32_t> framebuffer_;
};

// What deciding "is this a new screen?" costs three recorders: observers that only take the
// machine's answer at each retrace and key wait (the recorders' share of a run without their
// encoding).
class TakesTheAnswer : public pc::Observer {
 public:
  void retrace(const pc::Machine&, bool newScreen) override { news += newScreen; }
  void keyWait(const pc::Machine&, bool newScreen) override { news += newScreen; }
  std::uint64_t news = 0;
};

struct Window {
  pc::Scaling scaling = pc::Scaling::Sharp;
  int width = 1080, height = 810;
};

void runOpening(benchmark::State& state, Recording recording, Window window = {}) {
  const auto dir = scratch();
  const auto onError = [&](const std::string& message) { state.SkipWithError(message.c_str()); };
  std::uint64_t frames = 0, drawn = 0;
  std::uintmax_t bytes = 0;
  {
    QuietStdout quiet;
    for (auto _ : state) {
      pc::Machine& machine = pc::Machine::get();
      machine.powerOn(std::make_unique<pc::HeadlessBackend>());
      const bool all = recording == Recording::AllThree;
      if (recording == Recording::Frames || all)
        machine.addObserver(std::make_shared<pc::FrameRecorder>(dir / "frames", onError));
      if (recording == Recording::Gif || all)
        machine.addObserver(std::make_shared<pc::GifRecorder>(dir / "run.gif", onError));
      if (recording == Recording::Mp4 || recording == Recording::Webm || all)
        machine.addObserver(std::make_shared<pc::VideoRecorder>(
            dir / (recording == Recording::Mp4 ? "run.mp4" : "run.webm"), pc::VideoSize{}, onError));
      if (recording == Recording::Watched)
        for (int i = 0; i < 3; ++i) machine.addObserver(std::make_shared<TakesTheAnswer>());
      std::shared_ptr<Drawing> drawing;
      if (recording == Recording::Drawn)
        machine.addObserver(drawing = std::make_shared<Drawing>(window.scaling, window.width, window.height));
      pc_main();
      if (drawing) drawn += drawing->frames;
      machine.shutdown();
      frames += machine.counters().retraces;
    }
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec))
    if (entry.is_regular_file()) bytes += entry.file_size();
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["frames/run"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["output MB"] = static_cast<double>(bytes) / 1e6;
  if (recording == Recording::Drawn) {
    state.SetLabel(std::string(pc::scalingName(window.scaling)));
    state.counters["drawn/run"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kAvgIterations);
  }
  std::filesystem::remove_all(dir, ec);
}

void BM_RunHeadless(benchmark::State& state) { runOpening(state, Recording::None); }
void BM_RunWithFrames(benchmark::State& state) { runOpening(state, Recording::Frames); }
void BM_RunWithGif(benchmark::State& state) { runOpening(state, Recording::Gif); }
void BM_RunWithVideoMp4(benchmark::State& state) { runOpening(state, Recording::Mp4); }
void BM_RunWithVideoWebm(benchmark::State& state) { runOpening(state, Recording::Webm); }
void BM_RunWithAllThree(benchmark::State& state) { runOpening(state, Recording::AllThree); }
void BM_RunWatchedThrice(benchmark::State& state) { runOpening(state, Recording::Watched); }
void BM_RunDrawn(benchmark::State& state) {
  runOpening(state, Recording::Drawn,
             {static_cast<pc::Scaling>(state.range(0)), static_cast<int>(state.range(1)),
              static_cast<int>(state.range(2))});
}

}  // namespace

BENCHMARK(BM_RunHeadless)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithFrames)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithGif)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithVideoMp4)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithVideoWebm)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithAllThree)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWatchedThrice)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunDrawn)
    ->ArgsProduct({{0, 1, 2, 3}, {1080}, {810}})
    ->ArgsProduct({{0, 3}, {1600}, {1200}})
    ->ArgsProduct({{0, 3}, {2560}, {1440}})
    ->ArgsProduct({{0, 3}, {3840}, {2160}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
