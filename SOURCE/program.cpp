#include "SOURCE/program.h"

#include "SOURCE/banner.h"
#include "SOURCE/scenes.h"
#include "dos/dosmain.h"

namespace quorvane {
extern const std::span<const unsigned char> icon;  // packaging/quorvane.png, embedded by the build
}

namespace {
constexpr pc::Scene kScenes[] = {{"crawl", fromcrawl}, {"title", fromtitle}};
}  // namespace

const pc::Program& quorvaneProgram() {
  static const pc::Program program = {
      .name = "quorvane",
      .title = "Quorvane",
      .version = QUORVANE_VERSION,
      .versionNote = "engine " VERSION,
      .about = "Plays the opening of Quorvane on an emulated VGA PC.",
      .dataFiles = "FONTS\\basic9.fnt, misc\\stryline,\n                 graphics\\title.pcx",
      .data = {.files = {"FONTS\\basic9.fnt", "misc\\stryline", "graphics\\title.pcx"},
               .installed = QUORVANE_BIN_TO_DATA_DIR,
               .source = QUORVANE_SOURCE_DATA_DIR},
      .screenshotPrefix = "quorvane",
      .icon = quorvane::icon,
      .entry = pc_main,
      .scenes = kScenes,
  };
  return program;
}
