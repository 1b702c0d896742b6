// The headless run that the web page is checked against: plays the opening in process on the
// headless backend and writes what the page must show.
//
//   quorvane_web_reference DATA_DIR OUT_DIR
//
// OUT_DIR/keywait.ppm: the screen at the key wait (renderScreen, binary PPM); OUT_DIR/final.ppm:
// the screen when the run ends; OUT_DIR/keywait_crt.ppm: the key wait's screen in the crt way at
// 1024x768 (the page's picture in a 1024x768 window); OUT_DIR/run.txt: "keywait_waits N", "final_waits N" (retraces
// waited for by then) and "cursor ROW COL" (the text cursor at the end, which blinks on the
// retrace number and so is left out of a comparison). The exit status is the run's.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/scaler.h"
#include "display/screen.h"
#include "dos/datadir.h"
#include "hardware/machine.h"
#include "headless/headless.h"

void pc_main();

namespace {

std::filesystem::path outDir;

void writePpm(const pc::Machine& machine, const char* name) {
  pc::Picture image;
  pc::renderScreen(machine, image);
  std::ofstream out(outDir / name, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
}

void writeCrtPpm(const pc::Machine& machine, const char* name) {
  constexpr int kWidth = 1024, kHeight = 768;
  pc::Picture image;
  pc::renderScreen(machine, image);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0);
  pc::PictureScaler(pc::Scaling::Crt)
      .draw(image, {}, reinterpret_cast<std::uint8_t*>(pixels.data()), kWidth * 4, pc::fitPicture(kWidth, kHeight), true);
  std::ofstream out(outDir / name, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  for (const std::uint32_t p : pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

class Reference : public pc::Observer {
 public:
  void retrace(const pc::Machine&, bool) override {}
  void keyWait(const pc::Machine& machine, bool) override {
    writePpm(machine, "keywait.ppm");
    writeCrtPpm(machine, "keywait_crt.ppm");
    keyWaitWaits_ = machine.counters().retraces;
  }
  void finish(const pc::Machine& machine) override {
    writePpm(machine, "final.ppm");
    std::ofstream out(outDir / "run.txt");
    out << "keywait_waits " << keyWaitWaits_ << "\nfinal_waits " << machine.counters().retraces << "\ncursor "
        << machine.text().cursorRow() << " " << machine.text().cursorColumn() << "\n";
  }

 private:
  long long keyWaitWaits_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorvane_web_reference DATA_DIR OUT_DIR\n");
    return 2;
  }
  outDir = argv[2];
  try {
    pc::setDataDir(argv[1]);
  } catch (const pc::Error& e) {
    std::fprintf(stderr, "quorvane_web_reference: %s\n", e.what());
    return 2;
  }
  pc::Machine& machine = pc::Machine::get();
  machine.powerOn(std::make_unique<pc::HeadlessBackend>());
  machine.addObserver(std::make_shared<Reference>());
  pc_main();
  machine.shutdown();
  return 0;
}
