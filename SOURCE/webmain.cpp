// The web page's entry: the emulated PC starts on the page and runs the opening. A data folder
// of the player's (the page passes --data for a drop or a link) is checked first, with
// quorvane-check's own findings, which the page shows in its panel.
#include <emscripten.h>

#include <string_view>

#include "SOURCE/program.h"
#include "app/webpage.h"
#include "tools/check/check.h"

namespace {

void tellThePage(const std::filesystem::path& data) {
  for (const checktool::Finding& finding : checktool::checkDataDir(data, {})) {
    const std::string line = checktool::format(finding);
    EM_ASM({ if (Module.onFinding) Module.onFinding($0, UTF8ToString($1)); },
           finding.severity == checktool::Severity::note ? 0 : 1, line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "--data") tellThePage(argv[i + 1]);
  pc::webPageMain(argc, argv, quorvaneProgram());
}
