// Text from outside (a command line, a file) as a message quotes it: between single quotes, its
// control characters, bytes that are not UTF-8 and the backslash as \xHH, so that it can neither
// cut the message's line short nor reach a terminal as codes. Header only, for the tools too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

namespace quoting {

// The length of the UTF-8 sequence at the start of `s` for a printable character (not a C1
// control), or 0.
inline std::size_t printableSequence(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || s.size() < length) return 0;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0) return 0;
  return length;
}

}  // namespace quoting

// `text` quoted, at most its first `limit` characters (a UTF-8 character or an escaped byte
// counts one): a longer text ends in '...' after the closing quote.
inline std::string quoted(std::string_view text, std::size_t limit = std::string_view::npos) {
  std::string out = "'";
  for (std::size_t shown = 0; !text.empty(); ++shown) {
    if (shown == limit) return out + "'...";
    const unsigned char c = static_cast<unsigned char>(text.front());
    std::size_t length = c >= 0x20 && c < 0x7F && c != '\\' ? 1 : c >= 0x80 ? quoting::printableSequence(text) : 0;
    if (length > 0) {
      out += text.substr(0, length);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      length = 1;
    }
    text.remove_prefix(length);
  }
  return out + "'";
}

}  // namespace pc
