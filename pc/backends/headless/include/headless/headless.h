// The headless backend: a virtual clock on which each retrace comes at once (no sleeping, the
// same frames every run), no screen, and a key wait answered at once with Enter. It is what
// --headless runs, and the machine of the tests.
#pragma once

#include <memory>
#include <string>

#include "backends/setup.h"

namespace pc {

class HeadlessBackend final : public Backend {
 public:
  std::uint64_t waitForRetrace(Machine& machine, std::uint64_t retrace, bool newScreen) override;
  void present(const Machine& machine, bool newScreen) override;
  bool showsScreen() const override { return false; }
  void waitForKey(Machine& machine) override;
};

namespace headless {
// The table's entry point (pc/backends/CMakeLists.txt); never fails.
std::unique_ptr<Backend> create(const BackendSetup& setup);
}  // namespace headless

}  // namespace pc
