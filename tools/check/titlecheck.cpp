// The title picture, graphics\title.pcx: whether the game reads it as the picture it is, and
// what the title screen makes of its colours.
#include <algorithm>

#include "tools/check/locate.h"
#include "tools/check/rules.h"
#include "tools/check/words.h"

namespace fs = std::filesystem;

namespace checktool {

namespace {

constexpr const char* kTitleName = "graphics\\title.pcx";

// Ends each finding of header(), after a colon or a list of values, hence the small first letter
// and the missing full stop.
const std::string kScrambled =
    "the game reads every picture as a 320x200 PCX of 8 bits in one plane, 320 bytes a line, and shows this one "
    "scrambled";

// The kind of picture, of those quorvane-pcx topcx reads, a file starting with `h` is.
std::optional<std::string_view> pictureKind(const std::vector<std::uint8_t>& h) {
  // The size is tested first, so a file shorter than the signature just does not match. The cast
  // is needed because char may be signed: '\x89' would then be -119 and never equal the byte 137.
  const auto startsWith = [&](std::size_t at, std::string_view s) {
    return h.size() >= at + s.size() &&
           std::equal(s.begin(), s.end(), h.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (startsWith(0, "\x89PNG\r\n\x1A\n")) return "PNG";
  if (startsWith(0, "\xFF\xD8\xFF")) return "JPEG";
  if (startsWith(0, "GIF87a") || startsWith(0, "GIF89a")) return "GIF";
  // RIFF is a container that sound and video files use too; the name at offset 8 tells which kind
  // it is.
  if (startsWith(0, "RIFF") && startsWith(8, "WEBP")) return "WebP";
  // The length is given because these signatures hold a NUL: from a plain literal, "MM\0*" would
  // shrink to "MM" and match far more files.
  if (startsWith(0, std::string_view("II*\0", 4)) || startsWith(0, std::string_view("MM\0*", 4))) return "TIFF";
  if (startsWith(0, "BM")) return "BMP";
  return std::nullopt;
}

// Whether the header is that of the game's kind of picture: another kind of picture, not a PCX,
// or a PCX of another shape or coding.
void header(const std::vector<std::uint8_t>& h, const std::string& where, std::vector<Finding>& out) {
  // Low byte first, as PCX stores its numbers. It does not check the size, so it may be called
  // only once the header is known to have 128 bytes.
  const auto get16 = [&](std::size_t at) { return unsigned{h[at]} | unsigned{h[at + 1]} << 8; };
  // Asked before the PCX test, which these files would fail as well: the user then learns the kind
  // of picture and how to convert it.
  if (const auto kind = pictureKind(h)) {
    out.push_back({Severity::warning, where,
                   "is a " + std::string(*kind) +
                       " picture, not a PCX (make one with 'quorvane-pcx topcx --title --fit crop PICTURE "
                       "title.pcx'): " +
                       kScrambled});
    return;
  }
  // 128 bytes is the length of a PCX header and 10 its first byte. This return also guards the
  // reads below, which go up to offset 67.
  if (h.size() < 128 || h[0] != 10) {
    out.push_back({Severity::warning, where, "is not a PCX picture: " + kScrambled});
    return;
  }
  // The header holds the picture's first and last column and row, both included, so 0 to 319 is a
  // width of 319 - 0 + 1 = 320.
  const unsigned width = get16(8) - get16(4) + 1, height = get16(10) - get16(6) + 1;
  const unsigned bits = h[3], planes = h[65], line = get16(66);
  if (h[2] != 1)
    out.push_back(
        {Severity::warning, where, "is not run-length coded (encoding " + std::to_string(h[2]) + "): " + kScrambled});
  // Tested apart from the encoding, so a file with both faults gets both findings.
  if (width != kScreenWidth || height != 200 || bits != 8 || planes != 1 || line != kScreenWidth)
    out.push_back({Severity::warning, where,
                   "is " + std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(bits) +
                       " bits in " + plural(planes, "plane", "planes") + ", " + std::to_string(line) +
                       " bytes a line: " + kScrambled});
}

// Whether the file ends in a 256-colour palette, as the game takes it.
void palette(const GamePicture& picture, std::FILE* file, const std::string& where, std::vector<Finding>& out) {
  // Returns here because a file without room for the palette cannot have its marker either; a
  // second warning would add nothing.
  if (!picture.hasPalette) {
    out.push_back({Severity::warning, where, "is shorter than a palette (768 bytes): every colour shows white"});
    return;
  }
  // The marker stands just before the palette, 1 + 768 bytes from the end. A file of exactly 768
  // bytes has a palette but no marker, and the size test spares it the seek. The seek moves the
  // file's position, so the picture must have been read before.
  const bool marked = picture.size >= 769 && std::fseek(file, -769, SEEK_END) == 0 && std::fgetc(file) == 0x0C;
  if (!marked)
    out.push_back({Severity::warning, where,
                   "has no 256-colour palette (a byte 0Ch and 768 bytes at its end): the game takes its last 768 bytes "
                   "as the palette all the same"});
}

// Pixels the game decodes otherwise than the picture means: from the palette's bytes, past
// the end, and of the byte C0h.
void pixels(const GamePicture& picture, const std::string& where, std::vector<Finding>& out) {
  // Pixels and rows count from 0: pixel 6400 is the first of row 20.
  const auto pixelAt = [](std::size_t i) {
    return "pixel " + std::to_string(i) + " (row " + std::to_string(i / kScreenWidth) + ")";
  };
  // A position of kPicturePixels or more means that no pixel came from there. Without a palette
  // there are no palette bytes to speak of, and palette() has already reported the short file.
  if (picture.pixelsFromPalette < kPicturePixels && picture.hasPalette)
    out.push_back({Severity::warning, where,
                   "its pixels end too soon: from " + pixelAt(picture.pixelsFromPalette) +
                       " on the game decodes the palette's bytes as pixels"});
  if (picture.pixelsFromFailedReads < kPicturePixels)
    out.push_back({Severity::warning, where,
                   "is cut short: from " + pixelAt(picture.pixelsFromFailedReads) + " on the game shows colour 255"});
  // In PCX coding the two top bits mark a run and the other six give its length, so C0h is a run
  // of 0 pixels.
  if (picture.c0Pixels > 0)
    out.push_back({Severity::warning, where,
                   "holds " + plural(picture.c0Pixels, "byte", "bytes") +
                       " C0h where a run or a pixel starts (the first at offset " + std::to_string(picture.firstC0) +
                       "): other programs read an empty run there, the game a pixel of colour 192, so it shows the "
                       "picture otherwise"});
}

}  // namespace

// Opens the picture where the game would find it, decodes it once with the game's reader, and lets
// each check judge that one result. The findings come in the order of the file's parts: name,
// header, palette, pixels, then colours.
std::vector<Finding> checkTitle(const fs::path& root, const fs::path& shownRoot) {
  std::vector<Finding> out;
  Located located = locate(root, shownRoot, kTitleName);
  out.insert(out.end(), located.findings.begin(), located.findings.end());
  const File file = openData(root, located, kTitleName, "rb", Severity::error,
                             "the run stops after the crawl with \"loadpcxpix();\" \"Error: Could not open "
                             "graphics\\title.pcx for read\" and status 1",
                             out);
  // openData has already added the finding that says why, and what the run does then.
  if (!file) return out;
  const GamePicture picture = readGamePicture(file.get());
  const std::string& where = located.shown;
  // An empty file gets this one finding; the checks below would report the same lack several times
  // over.
  if (picture.size == 0) {
    out.push_back({Severity::warning, where, "is empty: the game shows a picture of colour 255 in a white palette"});
    return out;
  }
  header(picture.header, where, out);
  palette(picture, file.get(), where, out);
  pixels(picture, where, out);
  // These findings are made from pixels and palette alone, with an empty `where`, so the file's
  // name is filled in here.
  for (Finding f : titleColourFindings(picture.pixels, picture.palette)) {
    f.where = where;
    out.push_back(std::move(f));
  }
  return out;
}

// Counts the pixels from kFirstHeld to kLastHeld, both included. The message spells these entries
// out as 157-175 and has to follow if the constants change. With no such pixel, or no pixels at
// all, there is no finding.
std::optional<Finding> heldColourFinding(std::span<const std::uint8_t> pixels) {
  std::size_t held = 0;
  for (const std::uint8_t p : pixels) held += p >= kFirstHeld && p <= kLastHeld ? 1 : 0;
  if (held == 0) return std::nullopt;
  return Finding{Severity::note, "",
                 share(held, pixels.size()) +
                     " in palette entries 157-175, which the title screen holds black until "
                     "the rest has shown and raises last"};
}

// Sorts by the colour that entry 255 has in the file. Black and white are notes, as the pixels end
// as expected or are meant to be raised; any other colour is a warning, because it is lost.
std::optional<Finding> whiteColourFinding(std::span<const std::uint8_t> pixels, const std::array<Rgb, 256>& palette) {
  const auto white = static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), kWhite));
  if (white == 0) return std::nullopt;
  const Rgb& c = palette[kWhite];
  // Compares what the DAC can show, not the file's bytes: 0 to 3 become 0 and 252 to 255 become
  // 63. So (3, 0, 2) passes as black, while (248, 248, 248) gives 62 and is not white.
  const auto shown = [](std::uint8_t v) { return v >> 2; };  // the game's 6-bit DAC
  if (shown(c[0]) == 0 && shown(c[1]) == 0 && shown(c[2]) == 0)
    return Finding{Severity::note, "",
                   share(white, pixels.size()) +
                       " in palette entry 255, black in the file, which the title screen "
                       "raises from black to white once the whole picture shows"};
  if (shown(c[0]) == 63 && shown(c[1]) == 63 && shown(c[2]) == 63)
    return Finding{Severity::note, "",
                   share(white, pixels.size()) +
                       " in palette entry 255, white in the file: the title screen shows them "
                       "white for one frame, then black, then raises them to white"};
  return Finding{Severity::warning, "",
                 share(white, pixels.size()) + " in palette entry 255, which is " + rgb(c) +
                     " in the file: the title screen shows them black, then raises them to white, so they end white, "
                     "not in their colour"};
}

// Held colours come first, then white. The two cover different palette entries, so a pixel is
// counted in at most one of them.
std::vector<Finding> titleColourFindings(std::span<const std::uint8_t> pixels, const std::array<Rgb, 256>& palette) {
  std::vector<Finding> out;
  if (pixels.empty()) return out;
  if (auto f = heldColourFinding(pixels)) out.push_back(*f);
  if (auto f = whiteColourFinding(pixels, palette)) out.push_back(*f);
  return out;
}

}  // namespace checktool
