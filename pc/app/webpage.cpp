#include "app/webpage.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/run.h"

namespace pc {

void webPageMain(int argc, char** argv, const Program& program) {
  const int status = run(program, std::vector<std::string>(argv + 1, argv + argc), Host{});
  // Not a return: main's caller has long returned (the first sleep unwound the stack to the
  // browser), so only exit() ends the run, runs its clean-up and tells the page.
  std::exit(status);
}

}  // namespace pc
