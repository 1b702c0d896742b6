#include "SOURCE/program.h"

#include "SOURCE/banner.h"
#include "SOURCE/scenes.h"
#include "dos/dosmain.h"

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
      .icon = {},  // the desktop's main adds it (SOURCE/main.cpp)
      .entry = pc_main,
      .scenes = kScenes,
  };
  return program;
}
