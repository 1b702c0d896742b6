// The words and numbers of quorvane-check's findings, written one way in all of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace checktool {

// A byte in two hex digits: "0A".
std::string hex2(unsigned byte);
// "20.8".
std::string oneDecimal(double value);
// "812 pixels (1.3% of the picture)".
std::string share(std::size_t count, std::size_t total);
// Frames of the display's retrace as seconds: "20.8 s".
std::string seconds(std::size_t frames);
// "(0, 0, 128)".
std::string rgb(const std::array<std::uint8_t, 3>& c);
// A character code as a user knows it: 'A' (41), a tab (09), 0A.
std::string codeName(unsigned code);
// "1 line", "2 lines".
std::string plural(std::size_t n, const std::string& one, const std::string& many);

}  // namespace checktool
