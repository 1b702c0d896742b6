#include "backends/setup.h"

namespace pc {

std::string environmentVariable(std::string_view programName, std::string_view suffix) {
  std::string variable;
  for (const char c : programName)
    variable += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : (c == '-' ? '_' : c);
  return variable + "_" + std::string(suffix);
}

}  // namespace pc
