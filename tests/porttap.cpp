// The tests' tap on the I/O ports. The test program is linked with --wrap for outp (dos/dos.h,
// a C++ function: its symbol is _Z4outpth), so every write that the game's routines or a test
// make through outp comes here first. A write to the DAC's data port that stores an entry moves
// the DAC's write index on by one: the tap counts the entry it stored (DacWrites, support.h).
#include "support.h"

extern "C" void __real__Z4outpth(unsigned short port, unsigned char value);

namespace {
testing_support::DacWrites counted;
}

extern "C" void __wrap__Z4outpth(unsigned short port, unsigned char value) {
  const pc::Dac& dac = pc::Machine::get().dac();
  const std::uint8_t index = dac.writeIndex();
  __real__Z4outpth(port, value);
  if (port == pc::kDacData && dac.writeIndex() != index) {
    ++counted.all;
    ++counted.perEntry[index];
  }
}

testing_support::DacWrites testing_support::DacWrites::now() { return counted; }
