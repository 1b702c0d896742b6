/*
 * Builds the phrases that findings are printed with, from plain values and with no state kept
 * between calls. share and seconds get their rounding from oneDecimal, and codeName gets its hex
 * digits from hex2.
 */
#include "tools/check/words.h"

#include <cstdio>

#include "hardware/machine.h"

namespace checktool {

// Only the low eight bits count: 0x10A gives "0A".
std::string hex2(unsigned byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[(byte >> 4) & 15], digits[byte & 15]};
}

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// total must be above 0. Of 64000 pixels, 812 read as 1.3%, while 63 (0.098%) read as "under 0.1",
// as does a count of 0.
std::string share(std::size_t count, std::size_t total) {
  const double percent = 100.0 * static_cast<double>(count) / static_cast<double>(total);
  const std::string p = percent < 0.1 ? "under 0.1" : oneDecimal(percent);
  return std::to_string(count) + (count == 1 ? " pixel (" : " pixels (") + p + "% of the picture)";
}

std::string seconds(std::size_t frames) { return oneDecimal(static_cast<double>(frames) / pc::kRetraceHz) + " s"; }

std::string rgb(const std::array<std::uint8_t, 3>& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

std::string codeName(unsigned code) {
  if (code == '\t') return "tab (09)";
  if (code == '\n') return "line feed (0A)";
  if (code == ' ') return "space (20)";
  // Codes 33 to 126 show themselves, so 65 gives 'A' (41).
  if (code > 32 && code < 127) return "'" + std::string(1, static_cast<char>(code)) + "' (" + hex2(code) + ")";
  return hex2(code);
}

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace checktool
