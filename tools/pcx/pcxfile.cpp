/*
 * Converts between pictures of palette indices and the bytes of run-length coded PCX files, and
 * supplies the file reading and the area limit that go with it. Encoding and decoding share the
 * header constants and the 16-bit helpers, so a change to the layout affects both directions. The
 * decoder works from the outside in: header fields first, then the area limit, then the palette
 * marker, and only then does it allocate the picture and expand the runs. Nothing is kept between
 * calls, and failures are thrown as Error with a message for the user.
 */
#include "tools/pcx/pcxfile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace pcxtool {

namespace {

constexpr std::size_t kHeaderSize = 128;
// 256 entries of three bytes. With the marker byte in front, the palette takes the last 769 bytes
// of a file.
constexpr std::size_t kPaletteSize = 768;
constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint8_t kVersion = 5;  // PC Paintbrush 3.0 and later: the 256-colour palette
constexpr std::uint8_t kRunLength = 1;
constexpr std::uint8_t kPaletteMarker = 0x0C;
// The two top bits mark a count byte and the six below them hold the count, hence the longest run
// of 63: C5h followed by 07h is five pixels of index 7.
constexpr std::uint8_t kRunFlags = 0xC0;
constexpr unsigned kLongestRun = 63;

// Low byte first: 319 (013Fh) is stored as 3Fh 01h. The vector must already reach past `at` + 1,
// and the value must fit in 16 bits, as higher bits are dropped.
void put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Does no bounds check of its own; decodePcx calls it only after making sure that the 128 header
// bytes are there.
unsigned get16(std::span<const std::uint8_t> in, std::size_t at) {
  return in[at] | (static_cast<unsigned>(in[at + 1]) << 8);
}

std::string errorText(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::vector<std::uint8_t> encodePcx(const Picture& picture) {
  // The header stores the last column and row, not the size, so 65,536 pixels a side is the most
  // 16 bits can express (last coordinate 65,535).
  if (picture.width < 1 || picture.height < 1 || picture.width > 65536 || picture.height > 65536)
    throw Error("a PCX picture is 1 to 65536 pixels a side, not " + std::to_string(picture.width) + "x" +
                std::to_string(picture.height));
  const auto width = static_cast<std::size_t>(picture.width);
  const auto height = static_cast<std::size_t>(picture.height);
  // The copy below takes `width` bytes for each row without checking, so the vector must hold
  // exactly the whole picture.
  if (picture.pixels.size() != width * height) throw Error("the picture's pixels do not fill it");
  // Lines are padded to an even length; the padding is index 0.
  const std::size_t bytesPerLine = width + (width % 2);
  // The line length is itself a 16-bit field: a width of 65,535 would be padded to 65,536, which
  // does not fit. Widths of 65,535 and 65,536 pass the first check and are refused here.
  if (width > kLongestPcxLine) throw Error("a PCX line holds at most " + std::to_string(kLongestPcxLine) + " pixels");

  std::vector<std::uint8_t> out(kHeaderSize, 0);
  out[0] = kManufacturer;
  out[1] = kVersion;
  out[2] = kRunLength;
  out[3] = 8;  // bits a pixel in a plane
  put16(out, 4, 0);
  put16(out, 6, 0);
  // The window's far corner is inclusive: a picture 320 wide ends at column 319.
  put16(out, 8, static_cast<unsigned>(width - 1));
  put16(out, 10, static_cast<unsigned>(height - 1));
  put16(out, 12, 72);  // dots per inch, for programs that care
  put16(out, 14, 72);
  // Bytes 16-63 (the 16-colour palette) stay 0: a 256-colour picture keeps its palette at the end.
  out[65] = 1;  // planes
  put16(out, 66, static_cast<unsigned>(bytesPerLine));
  put16(out, 68, 1);  // palette info: colour

  // One buffer serves all rows. The copy overwrites the first `width` bytes only, so the padding
  // byte of an odd width stays 0 throughout.
  std::vector<std::uint8_t> line(bytesPerLine, 0);
  for (std::size_t y = 0; y < height; ++y) {
    std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y * width), width, line.begin());
    // Takes the longest run that starts at x, ending at a different value, at 63 or at the line's
    // end. A stretch of 100 equal pixels becomes a run of 63 and one of 37.
    for (std::size_t x = 0; x < bytesPerLine;) {
      const std::uint8_t value = line[x];
      unsigned run = 1;
      while (x + run < bytesPerLine && run < kLongestRun && line[x + run] == value) ++run;
      // A lone value below C0h is written bare. A lone value from C0h up would be taken for a
      // count, so it gets a count of one: C8h is written as C1h C8h.
      if (run > 1 || (value & kRunFlags) == kRunFlags) out.push_back(static_cast<std::uint8_t>(kRunFlags | run));
      out.push_back(value);
      x += run;
    }
  }
  out.push_back(kPaletteMarker);
  for (const Rgb& entry : picture.palette) out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

// Checks everything the header claims before it allocates, then expands the runs into the picture
// and copies the palette. `warnings` may be null when the caller does not want them.
Picture decodePcx(std::span<const std::uint8_t> file, const std::string& source, std::vector<std::string>* warnings) {
  const auto fail = [&](const std::string& what) { return Error(source + ": " + what); };
  if (file.size() < kHeaderSize) {
    // A short file that starts with some other byte is called foreign rather than truncated; an
    // empty one, or one that starts with 10, is reported as cut short.
    if (!file.empty() && file[0] != kManufacturer) throw fail("not a PCX file");
    throw fail("truncated PCX file: " + std::to_string(file.size()) + " bytes, shorter than its 128-byte header");
  }
  if (file[0] != kManufacturer) throw fail("not a PCX file (its first byte is not 10)");
  if (file[2] != kRunLength)
    throw fail("unsupported PCX encoding " + std::to_string(file[2]) + " (only run-length, 1)");
  const unsigned bits = file[3], planes = file[65];
  if (bits != 8 || planes != 1)
    throw fail("only 256-colour PCX pictures (8 bits, 1 plane) are supported; this one has " + std::to_string(bits) +
               " bits and " + std::to_string(planes) + " planes");
  const unsigned xmin = get16(file, 4), ymin = get16(file, 6);
  const unsigned xmax = get16(file, 8), ymax = get16(file, 10);
  // Must come before the subtraction below, which is unsigned and would wrap to a huge size. Equal
  // corners are fine and mean one pixel.
  if (xmax < xmin || ymax < ymin)
    throw fail("bad PCX window (" + std::to_string(xmin) + "," + std::to_string(ymin) + ")-(" + std::to_string(xmax) +
               "," + std::to_string(ymax) + ")");
  const std::size_t width = xmax - xmin + 1, height = ymax - ymin + 1;
  const std::size_t bytesPerLine = get16(file, 66);
  if (bytesPerLine < width)
    throw fail("bad PCX header: " + std::to_string(bytesPerLine) + " bytes a line for " + std::to_string(width) +
               " pixels");
  // Sides reach 65,536 each, so the header alone could ask for 2^32 pixels; this stops it before
  // the resize.
  checkArea(source + ": the picture", width, height, kMostPixels);
  // The size test stands before the marker test so that the index cannot wrap on a short file: at
  // least 128 + 769 = 897 bytes are needed.
  if (file[1] != kVersion || file.size() < kHeaderSize + 1 + kPaletteSize ||
      file[file.size() - kPaletteSize - 1] != kPaletteMarker)
    throw fail(
        "no 256-colour palette at the end of the file (a 0Ch byte and 768 bytes; "
        "the file may be truncated)");

  // The pixel data lies between the header and the palette.
  const std::span<const std::uint8_t> data = file.subspan(kHeaderSize, file.size() - kHeaderSize - kPaletteSize - 1);
  const std::size_t total = bytesPerLine * height;
  // A cheap bound before allocating: a byte of data yields at most 63 pixels. For 320x200, 64,000
  // stream bytes, anything under 1,016 bytes of data is refused here; a shortage that passes is
  // found in the loop.
  if (total > data.size() * kLongestRun)
    throw fail("truncated PCX file: " + std::to_string(data.size()) + " bytes of pixel data cannot hold " +
               std::to_string(width) + "x" + std::to_string(height) + " pixels");
  // The stream is decoded straight into the picture: only the first `width` bytes of each
  // line are kept, so that memory follows the picture, not the bytes a line the header claims.
  Picture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.resize(width * height);
  std::size_t at = 0, count = 0;
  // Between runs, `count` equals line * bytesPerLine + column. Columns from `width` up are
  // padding.
  std::size_t line = 0, column = 0;  // of stream byte `count`
  bool emptyRuns = false;
  // Ends when all lines are full; bytes left over before the palette marker are ignored.
  while (count < total) {
    if (at >= data.size())
      throw fail("truncated PCX file: the pixel data ends in line " + std::to_string(line + 1) + " of " +
                 std::to_string(height));
    std::uint8_t value = data[at++];
    std::size_t run = 1;
    if ((value & kRunFlags) == kRunFlags) {
      run = value & ~kRunFlags;
      // An empty run still consumes the byte after it but gives no pixels. It is only noted here
      // and reported once at the end.
      if (run == 0) emptyRuns = true;
      if (at >= data.size()) throw fail("truncated PCX file: the pixel data ends inside a run");
      value = data[at++];
    }
    // Without this cut, the fill below could write past the end of the pixels.
    run = std::min(run, total - count);  // a run past the last line is cut there
    count += run;
    // With 320 bytes a line, a run of 63 starting at column 300 puts 20 pixels in this line and 43
    // in the next.
    while (run > 0) {  // a run may cross lines
      const std::size_t here = std::min(run, bytesPerLine - column);
      // Padding is counted but not stored: with width 319 and 320 bytes a line, a run of two at
      // column 318 stores one pixel.
      if (column < width)
        std::fill_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(line * width + column),
                    std::min(here, width - column), value);
      run -= here;
      column += here;
      if (column == bytesPerLine) {
        column = 0;
        ++line;
      }
    }
  }
  const std::span<const std::uint8_t> palette = file.last(kPaletteSize);
  for (std::size_t i = 0; i < 256; ++i) picture.palette[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};

  if (warnings) {
    // The line length is tested as well as the size, so a 320x200 picture with longer, padded
    // lines is also reported.
    if (width != kGameWidth || height != kGameHeight || bytesPerLine != kGameWidth)
      warnings->push_back(source + " is " + std::to_string(width) + "x" + std::to_string(height) + " with " +
                          std::to_string(bytesPerLine) +
                          " bytes a line; the game shows only 320x200 pictures of 320 bytes a line");
    if (emptyRuns)
      warnings->push_back(source +
                          " holds empty runs (the byte C0h); the game reads that byte "
                          "as a pixel of colour 192 and will show the picture differently");
  }
  return picture;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::error_code ec;
  // Checked first because a directory can be opened on some systems and then fails only at the
  // read. With `ec`, a missing path does not throw here but goes on to the open, which reports the
  // reason.
  if (std::filesystem::is_directory(path, ec)) throw Error("cannot read " + path.string() + ": it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot open " + path.string() + ": " + errorText(errno));
  std::vector<std::uint8_t> bytes;
  char buffer[65536];
  // The last read usually comes up short and sets the end-of-file state, yet its bytes count: a
  // file of 100,000 bytes arrives as 65,536 and then 34,464. They are appended before the loop
  // tests the stream again.
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    // Tested before appending and against bytes really read, so the limit also holds for a pipe,
    // whose size is not known beforehand.
    if (bytes.size() + got > kLargestFile)
      throw Error(path.string() + " is larger than the tool reads (" + std::to_string(kLargestFile >> 20) + " MiB)");
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  // Reaching the end of the file is the normal way out of the loop; only a real read error sets
  // bad().
  if (in.bad()) throw Error("cannot read " + path.string());
  return bytes;
}

void checkArea(const std::string& what, std::size_t width, std::size_t height, std::size_t most,
               const std::string& larger) {
  // A picture of exactly `most` pixels is accepted. The product must fit in std::size_t.
  if (width * height <= most) return;
  // Counts up to the whole square root of the limit, on the failing path only. The message names a
  // square just when it is exact: 16,777,216 gives "as 4096x4096".
  std::size_t side = 1;
  while ((side + 1) * (side + 1) <= most) ++side;
  const std::string square = side * side == most ? ", as " + std::to_string(side) + "x" + std::to_string(side) : "";
  throw Error(what + " is " + std::to_string(width) + "x" + std::to_string(height) + ", " + larger + " (" +
              std::to_string(most) + " pixels in all" + square + " or any other shape of that area)");
}

}  // namespace pcxtool
