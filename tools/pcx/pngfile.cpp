#include "tools/pcx/pngfile.h"

#include "png/pngwrite.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace pcxtool {

namespace {

// libpng reports errors through a callback that must not return; it keeps the message here and
// jumps back to the setjmp of the call that is running. Between that setjmp and the jump only
// libpng's own (C) frames are left, so no C++ object is skipped.
struct PngErrors {
  char message[256] = "";
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  std::longjmp(png_jmpbuf(png), 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->bytes.size() - reader->at) png_error(png, "the file ends early (truncated)");
  std::memcpy(out, reader->bytes.data() + reader->at, length);
  reader->at += length;
}

class ReadStruct {
 public:
  explicit ReadStruct(PngErrors& errors)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning)) {
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~ReadStruct() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The sides libpng is let take; a PCX line holds fewer pixels still (kLongestPcxLine), which
// decodePng checks before any pixel is read.
constexpr png_uint_32 kLargestPngSide = 65536;
// The longest chunk other than the pixels' (PLTE is 768 bytes, tRNS 256).
constexpr png_alloc_size_t kLongestChunk = 4096;
// The ancillary chunks libpng knows, none of which the tool uses.
constexpr png_byte kUnusedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0"
    "sTER\0tEXt\0tIME\0zTXt";

// The header of the PNG: size and kind, with the transforms that bring its rows to one byte a
// pixel (palette, grey) or four (RGBA). Returns false after a libpng error.
bool readHeader(png_structp png, png_infop info, PngImage& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kLargestPngSide, kLargestPngSide);
  // Only IHDR, PLTE, tRNS and the pixels matter here. libpng would allocate whatever length the
  // other chunks declare (a text chunk may claim 2 GB in a file of 60 bytes), so they are passed
  // over unread, and no chunk but the pixels may be longer than kLongestChunk.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks, static_cast<int>(sizeof kUnusedChunks / 5));
  png_set_chunk_malloc_max(png, kLongestChunk);
  png_set_chunk_cache_max(png, 1);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0 || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  if (static_cast<std::size_t>(width) * height > kMostPixels) return true;  // refused by the caller

  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    image.indexed = true;
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) != 0)
      for (int i = 0; i < count; ++i) image.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    png_bytep opacities = nullptr;
    int opaque = 0;
    if (png_get_tRNS(png, info, &opacities, &opaque, nullptr) != 0 && opacities != nullptr)
      image.alphas.assign(opacities, opacities + opaque);
    if (bitDepth < 8) png_set_packing(png);
  } else if (colorType == PNG_COLOR_TYPE_GRAY && !image.transparency) {
    image.grey = true;
    if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bitDepth == 16) png_set_strip_16(png);
  } else {
    png_set_expand(png);  // tRNS into alpha, low grey depths to 8
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool readRows(png_structp png, png_infop info, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows.data());
  png_read_end(png, info);
  return true;
}

}  // namespace

PngImage decodePng(std::span<const std::uint8_t> file, const std::string& source) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) throw Error(source + ": not a PNG file");
  PngErrors errors;
  ReadStruct read(errors);
  if (!read.png() || !read.info()) throw Error("out of memory reading " + source);
  MemoryReader reader{file, 0};
  png_set_read_fn(read.png(), &reader, readFromMemory);

  PngImage image;
  if (!readHeader(read.png(), read.info(), image)) throw Error("cannot read " + source + ": " + errors.message);
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
  checkArea(source, static_cast<std::size_t>(image.width), static_cast<std::size_t>(image.height), kMostPixels);
  if (image.width > kLongestPcxLine)
    throw Error(source + " is " + size + "; a PCX line holds at most " + std::to_string(kLongestPcxLine) + " pixels");
  const std::size_t rowBytes = png_get_rowbytes(read.png(), read.info());
  const std::size_t expected = static_cast<std::size_t>(image.width) * (image.indexed || image.grey ? 1 : 4);
  if (rowBytes != expected) throw Error("cannot read " + source + ": unexpected row layout");
  image.pixels.resize(pixels * (image.indexed || image.grey ? 1 : 4));
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image.pixels.data() + y * rowBytes;
  if (!readRows(read.png(), read.info(), rows)) throw Error("cannot read " + source + ": " + errors.message);
  if (image.indexed) {
    for (std::uint8_t index : image.pixels)
      if (index >= image.palette.size())
        throw Error(source + ": a pixel uses palette entry " + std::to_string(index) + " of " +
                    std::to_string(image.palette.size()));
  }
  return image;
}

namespace {

std::uint32_t bigEndian(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

}  // namespace

void checkHasPixels(PictureSize size, const std::string& source) {
  if (size.width < 1 || size.height < 1)
    throw Error(source + " is " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                ": a picture has at least one pixel each way");
}

PictureSize pngSize(std::span<const std::uint8_t> file, const std::string& source) {
  PictureSize size;
  // The header's own size, which decodePng checks in full.
  if (file.size() >= 24 && png_sig_cmp(file.data(), 0, 8) == 0 && std::memcmp(file.data() + 12, "IHDR", 4) == 0 &&
      bigEndian(file, 16) <= 0x7FFFFFFF && bigEndian(file, 20) <= 0x7FFFFFFF) {
    size = {static_cast<int>(bigEndian(file, 16)), static_cast<int>(bigEndian(file, 20))};
  } else {
    const PngImage png = decodePng(file, source);  // throws for what is not a PNG
    size = {png.width, png.height};
  }
  checkHasPixels(size, source);
  return size;
}

std::vector<std::uint8_t> encodePng(const Picture& picture,
                                    const std::vector<std::pair<std::string, std::string>>& texts) {
  if (picture.width < 1 || picture.height < 1 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
    throw Error("the picture to write has no pixels");
  std::vector<pc::Rgb8> palette;
  palette.reserve(picture.palette.size());
  for (const Rgb& c : picture.palette) palette.push_back({c[0], c[1], c[2]});
  try {
    return pc::pngwrite::encode(pc::PictureView(picture.width, picture.height, picture.pixels, palette),
                                pc::pngwrite::Effort::Best, texts);
  } catch (const pc::Error& e) {
    throw Error(std::string("cannot write a PNG: ") + e.what());
  }
}

}  // namespace pcxtool
