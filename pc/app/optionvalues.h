// What the options' own files (options.cpp, desktopoptions.cpp) share in reading values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace pc::optionvalues {

// What is wrong with an option's value, to follow "option NAME ".
using Problem = std::optional<std::string>;

inline Problem needs(const OptionEntry& self) { return "needs " + std::string(self.what); }

// "a, b or c"
inline std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

}  // namespace pc::optionvalues
