#include "web/spoken.h"

#include <algorithm>

namespace pc::web {

std::string spokenText(std::string_view text) {
  std::string words;
  std::size_t kept = 0;  // words' length up to its last character that is not a blank
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F || code == ' ' || (code >= 0x80 && code < 0xA0)) {
      if (!words.empty()) words += ' ';
      continue;
    }
    if (code < 0x80) {
      words += c;
    } else {
      words += static_cast<char>(0xC0 | (code >> 6));
      words += static_cast<char>(0x80 | (code & 0x3F));
    }
    kept = words.size();
  }
  words.resize(kept);
  return words;
}

void SpokenLines::read(std::string_view text, std::uint64_t modeSets, const std::array<bool, 256>& drawn) {
  if (!continues_ || modeSets != modeSets_) {
    pending_.clear();
    cut_ = false;
  }
  continues_ = !text.empty() && text.back() != '\n';
  modeSets_ = modeSets;
  // Each read is drawn as a string: up to its first NUL, each code with a glyph.
  std::string shown;
  for (const char c : text.substr(0, text.find('\0')))
    if (drawn[static_cast<unsigned char>(c)]) shown += c;
  const std::size_t room = kLongest - std::min(kLongest, pending_.size());
  pending_.append(std::string_view(shown).substr(0, room));
  cut_ = cut_ || shown.size() > room;
}

std::optional<std::string> SpokenLines::shown(std::uint64_t modeSets) {
  if (pending_.empty()) return std::nullopt;
  const bool onScreen = modeSets == modeSets_;
  std::string words = onScreen ? spokenText(pending_) : std::string();
  if (cut_ && !words.empty()) words += "\u2026";
  pending_.clear();
  continues_ = false;
  cut_ = false;
  if (words.empty()) return std::nullopt;
  return words;
}

}  // namespace pc::web
