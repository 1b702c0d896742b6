// The one exception of the emulated PC and its tools: what went wrong, one line for the user
// ("cannot write FILE: why"). It is thrown where the fault is found, with all the reason there
// is, and caught only at the boundaries (the run, a recorder's one report, a tool's main), which
// print it as it stands; nothing on the way catches it to say the same again.
#pragma once

#include <stdexcept>

namespace pc {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pc
