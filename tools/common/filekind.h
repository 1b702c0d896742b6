// What else a file handed to a font's reader is, from its first bytes: the kinds of file that
// are put in a font's place by mistake, and what to do instead. quorvane-check says so of a data
// folder's font, quorvane-font of the files it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tooling {

enum class FileKind { bdf, pcf, psf, png, gzip };

// The kind a file starting with `start` (its first 16 bytes or so) is, of those above.
inline std::optional<FileKind> fileKind(std::string_view start) {
  const auto startsWith = [&](std::string_view s) { return start.substr(0, s.size()) == s; };
  if (startsWith("STARTFONT")) return FileKind::bdf;
  if (startsWith("\x89PNG")) return FileKind::png;
  if (startsWith("\x01"
                 "fcp"))
    return FileKind::pcf;
  if (startsWith("\x1F\x8B")) return FileKind::gzip;
  if (startsWith("\x36\x04") || startsWith("\x72\xB5\x4A\x86")) return FileKind::psf;
  return std::nullopt;
}

// What a file of `kind` is where a font in the game's format is wanted.
inline std::string notAGameFont(FileKind kind) {
  switch (kind) {
    case FileKind::bdf:
      return "a BDF font, not one in the game's format: make one with 'quorvane-font compile FONT.bdf basic9.fnt'";
    case FileKind::pcf:
      return "a PCF font, not one in the game's format: turn it into BDF with pcf2bdf, then use 'quorvane-font "
             "compile'";
    case FileKind::psf: return "a console (PSF) font, not one in the game's format";
    case FileKind::png: return "a PNG picture, not a font";
    case FileKind::gzip: return "a gzip-compressed file, not a font";
  }
  return {};
}

// What a file of `kind` is where a BDF font is wanted; nothing for a BDF font.
inline std::optional<std::string> notABdfFont(FileKind kind) {
  switch (kind) {
    case FileKind::bdf: return std::nullopt;
    case FileKind::pcf: return "a PCF font, not a BDF one: turn it into BDF with pcf2bdf, then compile that";
    case FileKind::psf: return "a console (PSF) font, not a BDF one";
    case FileKind::png: return "a PNG picture, not a font";
    case FileKind::gzip: return "a gzip-compressed file: uncompress it (gunzip), then compile that";
  }
  return std::nullopt;
}

}  // namespace tooling
