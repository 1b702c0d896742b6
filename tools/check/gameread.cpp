/*
 * Replays how the game reads a font, a crawl text and a picture from open files, keeping the
 * values that failed reads produce and noting where each file departs from a whole one. The font
 * and picture readers measure the file first, then walk it byte by byte with a counter that gives
 * offsets for findings. A short file doesn't stop them: end of file turns into 255 and decoding
 * carries on with that.
 */
#include "tools/check/gameread.h"

namespace checktool {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr long kPaletteSize = 768;
constexpr unsigned kRunFlag = 0xC0;  // a byte above this is a run count of (byte - 0xC0)
constexpr int kPaletteMarker = 0x0C;

long sizeOf(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(file);
  std::rewind(file);
  return size < 0 ? 0 : size;
}

}  // namespace

GameFont readGameFont(std::FILE* file) {
  GameFont font;
  font.size = sizeOf(file);
  // Counts only bytes really read, so right after a record's code byte is read, at - 1 is that
  // byte's offset.
  long at = 0;
  // A failed read is EOF, which the loader stores as an unsigned char: 255.
  const auto next = [&]() {
    const int c = std::fgetc(file);
    if (c != EOF) ++at;
    return c;
  };
  font.height = static_cast<std::uint8_t>(next());
  int code = next();
  std::array<bool, 256> seen{};
  while (code != EOF) {
    const FontRecord record{static_cast<unsigned>(code), at - 1};
    ++font.records;
    // The count goes up for each repeated code, but only the first kKeptRepeats of them are
    // stored.
    if (seen[record.code] && font.repeats++ < kKeptRepeats) font.repeated.push_back(record);
    seen[record.code] = true;
    GameGlyph& glyph = font.glyphs[record.code];
    // A later record for the same code replaces the earlier glyph whole.
    glyph = GameGlyph{};
    const int width = next();
    if (width == EOF) font.cutInWidth = true;
    glyph.width = static_cast<std::uint8_t>(width);
    glyph.offset = record.offset;
    // A height of 0 makes this 0 for the first record whatever its width, so the font ends there
    // with result 2.
    const std::size_t size = std::size_t{glyph.width} * font.height;
    if (size == 0) {  // the loader's allocation of no bytes fails: it stops with result 2
      glyph.width = 0;
      font.emptyGlyph = record;
      font.result = 2;
      break;
    }
    glyph.pixels.resize(size);
    // A missing width byte counts too: at height 10 the width becomes 255, and 1 + 2550 bytes are
    // missing.
    std::size_t missing = width == EOF ? 1 : 0;
    for (std::uint8_t& pixel : glyph.pixels) {
      const int c = next();
      if (c == EOF) ++missing;
      pixel = static_cast<std::uint8_t>(c);
    }
    if (missing > 0) {
      font.cut = record;
      font.cutMissing = missing;
    }
    code = next();
  }
  if (font.result != 2) font.result = 0;
  // Also clears the end-of-file state the loop left, so the first bytes can be read again.
  std::rewind(file);
  char start[16] = {};
  const std::size_t got = std::fread(start, 1, sizeof start, file);
  font.start.assign(start, got);
  return font;
}

unsigned textWidth(const GameFont& font, std::string_view text) {
  unsigned width = 0;
  for (const char c : text) {
    if (c == '\0') break;
    width += font.glyphs[static_cast<unsigned char>(c)].width;
  }
  return width;
}

std::optional<CrawlLine> CrawlReader::next() {
  // fgets of 80 bytes: at most 79 characters, through the first line feed; nothing read at the
  // end of the file (or after a read error) ends the crawl.
  std::string piece;
  int c = 0;
  // The size is tested before the read, so a full piece doesn't swallow the character that starts
  // the next one.
  while (piece.size() < kLineBytes && (c = std::fgetc(text_)) != EOF) {
    piece += static_cast<char>(c);
    if (c == '\n') break;
  }
  if (piece.empty() || std::ferror(text_)) return std::nullopt;
  CrawlLine line{std::move(piece), line_};
  // Pieces of one long line share its number: 100 characters and a line feed come back as 79 and
  // 22.
  if (line.text.back() == '\n') ++line_;
  return line;
}

std::vector<CrawlLine> readCrawlLines(std::FILE* text) {
  std::vector<CrawlLine> lines;
  CrawlReader reader(text);
  while (auto line = reader.next()) lines.push_back(std::move(*line));
  return lines;
}

GamePicture readGamePicture(std::FILE* file) {
  GamePicture picture;
  picture.size = sizeOf(file);
  const bool marker = [&] {
    if (picture.size < kPaletteSize + 1) return false;
    if (std::fseek(file, picture.size - kPaletteSize - 1, SEEK_SET) != 0) return false;
    const bool is = std::fgetc(file) == kPaletteMarker;
    std::rewind(file);
    return is;
  }();
  const long paletteStart = picture.size - kPaletteSize - (marker ? 1 : 0);

  long at = 0;
  const auto next = [&]() {
    const int c = std::getc(file);
    if (c != EOF) ++at;
    return c;
  };
  for (std::size_t i = 0; i < kHeaderSize; ++i) {
    const int c = next();
    if (c != EOF) picture.header.push_back(static_cast<std::uint8_t>(c));
  }
  picture.pixels.assign(kPicturePixels, 0);
  std::size_t count = 0;
  while (count < kPicturePixels) {
    const long runAt = at;
    int c = next();
    const bool failed = c == EOF;
    // A failed read becomes 255, which passes for a run count of 63; its value read fails as well,
    // giving 63 pixels of 255. This is how a short file still fills the picture.
    unsigned b = static_cast<std::uint8_t>(c);
    std::size_t run = 1;
    if (b > kRunFlag) {
      run = b - kRunFlag;
      c = next();
      b = static_cast<std::uint8_t>(c);
    } else if (b == kRunFlag && !failed) {
      picture.c0Pixels += 1;
      if (picture.firstC0 < 0) picture.firstC0 = runAt;
    }
    // kPicturePixels stands for "not met yet", as count is below it inside the loop; only the
    // first such pixel is kept.
    if (runAt >= paletteStart && picture.pixelsFromPalette == kPicturePixels) picture.pixelsFromPalette = count;
    if ((failed || c == EOF) && picture.pixelsFromFailedReads == kPicturePixels) picture.pixelsFromFailedReads = count;
    if (run > kPicturePixels - count) run = kPicturePixels - count;  // the last run stops at the end
    for (std::size_t i = 0; i < run; ++i) picture.pixels[count + i] = static_cast<std::uint8_t>(b);
    count += run;
  }

  // The palette: the last 768 bytes; a shorter file has none and every read fails (255).
  picture.hasPalette = picture.size >= kPaletteSize;
  // Seeking before the start fails in a short file, so the position is put at the end to make each
  // palette read fail.
  if (std::fseek(file, -kPaletteSize, SEEK_END) != 0) std::fseek(file, 0L, SEEK_END);
  for (Rgb& entry : picture.palette)
    for (std::uint8_t& component : entry) component = static_cast<std::uint8_t>(std::getc(file));
  return picture;
}

}  // namespace checktool
