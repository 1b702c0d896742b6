// The headless run that the studio's screen is checked against: plays the opening from a scene
// in process on the headless backend and writes a digest of each new screen, as the studio's
// session digests each picture it puts on its canvas (studio/session.js, pictureDigest).
//
//   quorvane_studio_reference DATA_DIR crawl|title OUT_FILE
//
// OUT_FILE: one line a new screen whose picture differs from the one before (a screen is new
// when its palette changed, but the page puts only pictures that changed), up to the key wait:
// its retrace's number and the FNV-1a digest of its red, green and blue bytes (8 hex digits).
// The exit status is the run's.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "SOURCE/scenes.h"
#include "display/screen.h"
#include "dos/datadir.h"
#include "hardware/machine.h"
#include "headless/headless.h"

namespace {

std::string digest(const pc::Machine& machine) {
  pc::Picture image;
  pc::renderScreen(machine, image);
  std::uint32_t hash = 0x811c9dc5u;
  for (const std::uint8_t byte : image.pixels) hash = (hash ^ byte) * 0x01000193u;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
  return text;
}

class Digests : public pc::Observer {
 public:
  explicit Digests(const char* path) : out_(path) {}
  void retrace(const pc::Machine& machine, bool newScreen) override { seen(machine, newScreen); }
  void keyWait(const pc::Machine& machine, bool newScreen) override {
    seen(machine, newScreen);
    waited_ = true;
  }

 private:
  void seen(const pc::Machine& machine, bool newScreen) {
    if (!newScreen || waited_) return;
    const std::string now = digest(machine);
    if (now != last_) out_ << machine.counters().retraces << " " << now << "\n";
    last_ = now;
  }

  std::ofstream out_;
  std::string last_;
  bool waited_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string scene = argc == 4 ? argv[2] : "";
  if (scene != "crawl" && scene != "title") {
    std::fprintf(stderr, "usage: quorvane_studio_reference DATA_DIR crawl|title OUT_FILE\n");
    return 2;
  }
  try {
    pc::setDataDir(argv[1]);
  } catch (const pc::Error& e) {
    std::fprintf(stderr, "quorvane_studio_reference: %s\n", e.what());
    return 2;
  }
  pc::Machine& machine = pc::Machine::get();
  machine.powerOn(std::make_unique<pc::HeadlessBackend>());
  machine.addObserver(std::make_shared<Digests>(argv[3]));
  if (scene == "crawl")
    fromcrawl();
  else
    fromtitle();
  machine.shutdown();
  return 0;
}
