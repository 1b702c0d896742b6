#include "SOURCE/program.h"

#include "SOURCE/banner.h"
#include "dos/dosmain.h"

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
      .entry = pc_main,
  };
  return program;
}
