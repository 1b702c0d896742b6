#include "headless/headless.h"

#include "hardware/machine.h"

namespace pc {

std::uint64_t HeadlessBackend::waitForRetrace(Machine&, std::uint64_t retrace, bool) { return retrace; }

void HeadlessBackend::present(const Machine&, bool) {}

void HeadlessBackend::waitForKey(Machine& machine) {
  machine.pressKey(kEnterKey);
}

std::unique_ptr<Backend> headless::create(const BackendSetup&) {
  return std::make_unique<HeadlessBackend>();
}

}  // namespace pc
