// A whole headless run of the opening, bare and with each recorder (the video as MP4 and as
// WebM): time per run and frames (retraces) per second.
//
//   build/bench/quorvane_bench --benchmark_filter=Run
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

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

enum class Recording { None, Frames, Gif, Mp4, Webm };

void runOpening(benchmark::State& state, Recording recording) {
  const auto dir = scratch();
  const auto onError = [&](const std::string& message) { state.SkipWithError(message.c_str()); };
  std::uint64_t frames = 0;
  std::uintmax_t bytes = 0;
  {
    QuietStdout quiet;
    for (auto _ : state) {
      pc::Machine& machine = pc::Machine::get();
      machine.powerOn(std::make_unique<pc::HeadlessBackend>());
      if (recording == Recording::Frames)
        machine.addObserver(std::make_shared<pc::FrameRecorder>(dir / "frames", onError));
      if (recording == Recording::Gif) machine.addObserver(std::make_shared<pc::GifRecorder>(dir / "run.gif", onError));
      if (recording == Recording::Mp4 || recording == Recording::Webm)
        machine.addObserver(std::make_shared<pc::VideoRecorder>(
            dir / (recording == Recording::Mp4 ? "run.mp4" : "run.webm"), pc::VideoSize{}, onError));
      pc_main();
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
  std::filesystem::remove_all(dir, ec);
}

void BM_RunHeadless(benchmark::State& state) { runOpening(state, Recording::None); }
void BM_RunWithFrames(benchmark::State& state) { runOpening(state, Recording::Frames); }
void BM_RunWithGif(benchmark::State& state) { runOpening(state, Recording::Gif); }
void BM_RunWithVideoMp4(benchmark::State& state) { runOpening(state, Recording::Mp4); }
void BM_RunWithVideoWebm(benchmark::State& state) { runOpening(state, Recording::Webm); }

}  // namespace

BENCHMARK(BM_RunHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithVideoMp4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithVideoWebm)->Unit(benchmark::kMillisecond);
