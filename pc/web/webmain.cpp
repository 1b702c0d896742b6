// The page's program: the machine powered on with the web backend, the data directory settled,
// then the program's own main.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/datadir.h"
#include "pc/machine.h"
#include "pc/web/webbackend.h"

void pc_main();

int main(int argc, char** argv) {
  // The shipped data is preloaded at /data; a player's own (dropped onto the page) comes as
  // --data DIR.
  std::string data = "/data";
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else {
      std::fprintf(stderr, "quorvane: unknown argument '%s'\n", argv[i]);
      return 2;
    }
  }
  if (const auto error = pc::setDataDir(data)) {
    std::fprintf(stderr, "quorvane: %s\n", error->c_str());
    return 2;
  }
  pc::Machine& machine = pc::Machine::get();
  machine.powerOn(pc::web::createWebBackend());
  pc_main();
  // Not a return: main's caller has long returned (the first sleep unwound the stack to the
  // browser), so only exit() ends the run and tells the page.
  std::exit(0);
}
