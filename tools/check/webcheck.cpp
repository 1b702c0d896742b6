// quorvane-check in the web page: checks the data folder it is given (the page's dropped or
// linked data, written into its file system) and hands each finding to the page, formatted as
// quorvane-check prints it: Module.onFinding(problems, line), problems the number of problems the
// line stands for (0 for a note; N for "and N more like it"), which the page sums as quorvane-check does.
// A module of its own, fetched only when there is data to check, so that the page that plays
// the shipped opening is no larger for it.
#include <emscripten.h>

#include "tools/check/check.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  for (const checktool::Finding& finding : checktool::checkDataDir(argv[1], {})) {
    const std::string line = checktool::format(finding);
    EM_ASM(
        {
          if (Module.onFinding) Module.onFinding($0, UTF8ToString($1));
        },
        static_cast<double>(checktool::problemCount(finding)), line.c_str());
  }
  return 0;
}
