#include "pacing/screenwatch.h"

#include <utility>

#include "display/screen.h"

namespace pc {

bool ScreenWatch::changed(const Machine& machine) {
  screenInputs(machine, inputs_);
  if (seen_ && inputs_ == last_) return false;
  std::swap(inputs_, last_);
  seen_ = true;
  return true;
}

}  // namespace pc
