// The window's drawing path: rendering the screen and scaling it into a 960x720 framebuffer,
// and sharp beside crt at the window sizes of common desktops, up to fullscreen at 3840x2160.
//
//   build/bench/quorvane_bench --benchmark_filter='Render|Scale'
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/machine.h"
#include "headless/headless.h"
#include "display/scaler.h"
#include "display/screen.h"

namespace {

pc::Machine& machineInMode(std::uint8_t mode) {
  pc::Machine& m = pc::Machine::get();
  m.powerOn(std::make_unique<pc::HeadlessBackend>());
  m.setMode(mode);
  auto* frame = static_cast<std::uint8_t*>(m.linear(pc::kFrameAddress));
  for (std::uint32_t i = 0; i < pc::kFrameVisible; ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  auto* text = static_cast<std::uint8_t*>(m.linear(pc::kTextAddress));
  for (int i = 0; i < 80 * 25; ++i) {
    text[i * 2] = static_cast<std::uint8_t>('A' + i % 50);
    text[i * 2 + 1] = static_cast<std::uint8_t>(i % 127);
  }
  return m;
}

void BM_RenderText(benchmark::State& state) {
  pc::Machine& m = machineInMode(pc::kModeText);
  pc::Picture image;
  for (auto _ : state) {
    pc::renderScreen(m, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_RenderText);

void BM_RenderGraphics(benchmark::State& state) {
  pc::Machine& m = machineInMode(pc::kModeGraphics);
  pc::Picture image;
  for (auto _ : state) {
    pc::renderScreen(m, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_RenderGraphics);

// A whole picture into 960x720 (every row redrawn): graphics (0) or text (1), each way of
// scaling (0 sharp, 1 nearest, 2 integer).
void BM_ScaleWhole(benchmark::State& state) {
  pc::Machine& m = machineInMode(state.range(0) ? pc::kModeText : pc::kModeGraphics);
  const auto way = static_cast<pc::Scaling>(state.range(1));
  state.SetLabel(std::string(pc::scalingName(way)));
  pc::Picture image;
  pc::renderScreen(m, image);
  std::vector<std::uint8_t> framebuffer(960 * 720 * 4);
  pc::PictureScaler scaler(way);
  const pc::PictureRect rect = pc::placePicture(way, image.width, image.height, 960, 720);
  for (auto _ : state) {
    scaler.draw(image, {}, framebuffer.data(), 960 * 4, rect, true);
    benchmark::DoNotOptimize(framebuffer.data());
  }
}
BENCHMARK(BM_ScaleWhole)->ArgsProduct({{0, 1}, {0, 1, 2}});

// The indexed graphics screen, as the window renders it, drawn whole into a window of
// `range(1)` x `range(2)` pixels, sharp (0) or crt (3): every source row scaled across and every
// framebuffer row written. Megapixels a second count the picture's pixels.
void BM_ScaleSize(benchmark::State& state) {
  pc::Machine& m = machineInMode(pc::kModeGraphics);
  const auto way = static_cast<pc::Scaling>(state.range(0));
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  state.SetLabel(std::string(pc::scalingName(way)));
  pc::Picture image;
  pc::renderScreenIndexed(m, image);
  std::vector<std::uint8_t> framebuffer(static_cast<std::size_t>(width) * height * 4);
  pc::PictureScaler scaler(way);
  const pc::PictureRect rect = pc::placePicture(way, image.width, image.height, width, height);
  for (auto _ : state) {
    scaler.draw(image, {}, framebuffer.data(), width * 4, rect, true);
    benchmark::DoNotOptimize(framebuffer.data());
  }
  state.counters["Mpixels"] = benchmark::Counter(static_cast<double>(rect.width) * rect.height / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScaleSize)
    ->ArgsProduct({{0, 3}, {1080}, {810}})
    ->ArgsProduct({{0, 3}, {1600}, {1200}})
    ->ArgsProduct({{0, 3}, {2560}, {1440}})
    ->ArgsProduct({{0, 3}, {3840}, {2160}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
