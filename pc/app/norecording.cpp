/*
 * Makes no recorder and reports success, so the run continues.
 */
#include "app/recording.h"

namespace pc {

int startRecorders(const std::string&, const Options&, Machine&, const std::function<void(const std::string&)>&) {
  return 0;
}

}  // namespace pc
