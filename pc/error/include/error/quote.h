// Outside text (a file's bytes, a value given on a command line or in a settings file) as a
// message may show it: printable UTF-8 as it is; control characters, bytes that are not UTF-8
// (or that are, but of a C1 control or no character) and the backslash as \xHH, so that the
// text can neither cut a message's line short nor reach a terminal as its codes. Header only,
// for the tools too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// The length of the UTF-8 sequence at the start of `s` when it is one printable character (not
// a C1 control, an overlong form or a surrogate), else 0.
inline std::size_t printableSequence(std::string_view s) {
  if (s.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead >= 0x20 && lead < 0x7F) return 1;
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

// The first `most` characters of `text` as a message shows them (a byte shown as \xHH counting
// as one); `cut` says whether any were left out.
inline std::string printablePrefix(std::string_view text, std::size_t most, bool& cut) {
  std::string out;
  cut = false;
  for (std::size_t shown = 0; !text.empty(); ++shown) {
    if (shown == most) {
      cut = true;
      return out;
    }
    const unsigned char c = static_cast<unsigned char>(text.front());
    std::size_t length = c == '\\' ? 0 : printableSequence(text);
    if (length > 0) {
      out += text.substr(0, length);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      length = 1;
    }
    text.remove_prefix(length);
  }
  return out;
}

// `text` as a message shows it (see above). Of a longer text, only its first `most`
// characters, then "...".
inline std::string printable(std::string_view text, std::size_t most = std::string_view::npos) {
  bool cut = false;
  std::string out = printablePrefix(text, most, cut);
  return cut ? out + "..." : out;
}

// The most of a file's name that a message repeats: more than an ordinary path, which shows
// whole.
inline constexpr std::size_t kNameEchoLimit = 240;

// A file's name (from a command line, the environment or a settings file) as a message shows
// it, without quotes: an ordinary name as it is, one with codes or past kNameEchoLimit
// characters as printable() makes it.
inline std::string printableName(std::string_view name) { return printable(name, kNameEchoLimit); }

// The same in single quotes: 'value', and 'valu'... when cut after `most` characters.
inline std::string quoted(std::string_view text, std::size_t most = std::string_view::npos) {
  bool cut = false;
  std::string out = "'" + printablePrefix(text, most, cut) + "'";
  return cut ? out + "..." : out;
}

}  // namespace pc
