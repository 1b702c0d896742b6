// The game's PCX decoding (loadpcxpix and loadpcxpal, through dosfopen and getc, as the title
// screen reads its picture) beside SDL2_image's IMG_Load on the same files: our title, a
// picture of noise (every pixel its own byte, the worst case) and one of long runs.
//
//   build/bench/quorvane_bench --benchmark_filter=Pcx
//   bench/pcx_ratio.py build/bench/quorvane_bench     # the two side by side, as a ratio
#ifdef QUORVANE_PCX_BENCH
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "h/pcx.h"
#include "dos/datadir.h"
#include "tools/pcx/pcxfile.h"

namespace {

namespace fs = std::filesystem;

// The pictures, written once into a scratch data directory.
struct Pictures {
  fs::path dir;
  Pictures() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("quorvane-pcx-bench-" + std::to_string(rd()));
    fs::create_directories(dir / "graphics");
    fs::copy_file(fs::path(QUORVANE_SOURCE_DATA_DIR) / "graphics/title.pcx", dir / "graphics/title.pcx");
    pcxtool::Picture noise, runs;
    std::mt19937 random(7);
    for (pcxtool::Picture* p : {&noise, &runs}) {
      p->width = 320;
      p->height = 200;
      p->pixels.resize(64000);
      for (int i = 0; i < 256; ++i) p->palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0, 0};
    }
    for (auto& v : noise.pixels) v = static_cast<std::uint8_t>(random() % 256);
    for (std::size_t i = 0; i < runs.pixels.size(); ++i) runs.pixels[i] = static_cast<std::uint8_t>(i / 320);
    write("noise.pcx", pcxtool::encodePcx(noise));
    write("runs.pcx", pcxtool::encodePcx(runs));
    pc::setDataDir(dir);
  }
  ~Pictures() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(dir / "graphics" / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

const Pictures& pictures() {
  static const Pictures p;
  return p;
}

const char* const kNames[] = {"title.pcx", "noise.pcx", "runs.pcx"};

void report(benchmark::State& state, const std::string& name) {
  const auto size = fs::file_size(pictures().dir / "graphics" / name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetLabel(name);
}

void BM_PcxOurs(benchmark::State& state) {
  const std::string name = kNames[state.range(0)];
  const std::string dosName = "graphics\\" + name;
  (void)pictures();
  std::vector<unsigned char> pixels(64000), palette(768);
  for (auto _ : state) {
    loadpcxpix(dosName.c_str(), pixels.data());
    loadpcxpal(dosName.c_str(), palette.data());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::DoNotOptimize(palette.data());
  }
  report(state, name);
}

void BM_PcxSdlImage(benchmark::State& state) {
  const std::string name = kNames[state.range(0)];
  const std::string path = (pictures().dir / "graphics" / name).string();
  // Once, outside the timing: SDL2_image must read the same pixels as ours.
  std::vector<unsigned char> ours(64000);
  loadpcxpix(("graphics\\" + name).c_str(), ours.data());
  SDL_Surface* check = IMG_Load(path.c_str());
  bool same = check != nullptr && check->w == 320 && check->h == 200 && check->format->BitsPerPixel == 8;
  for (int y = 0; same && y < 200; ++y)
    same = std::equal(ours.begin() + y * 320, ours.begin() + (y + 1) * 320,
                      static_cast<const unsigned char*>(check->pixels) + y * check->pitch);
  if (check) SDL_FreeSurface(check);
  if (!same) {
    state.SkipWithError(("SDL2_image reads " + name + " differently").c_str());
    return;
  }
  for (auto _ : state) {
    SDL_Surface* surface = IMG_Load(path.c_str());
    benchmark::DoNotOptimize(surface);
    SDL_FreeSurface(surface);
  }
  report(state, name);
}

}  // namespace

BENCHMARK(BM_PcxOurs)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PcxSdlImage)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif  // QUORVANE_PCX_BENCH
