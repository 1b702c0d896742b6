#include "png/pngwrite.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace pc::pngwrite {

namespace {

struct Output {
  std::vector<std::uint8_t> bytes;
  std::string error;
};

void onError(png_structp png, png_const_charp message) {
  static_cast<Output*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void append(png_structp png, png_bytep data, png_size_t size) {
  auto& out = static_cast<Output*>(png_get_io_ptr(png))->bytes;
  out.insert(out.end(), data, data + size);
}
void flush(png_structp) {}

// The libpng calls, apart: libpng reports errors by longjmp back to the setjmp here, so this
// frame holds nothing that needs destroying.
bool writeAll(png_structp png, png_infop info, const PictureView& image, Effort effort, png_colorp palette,
              png_textp texts, int textCount, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool indexed = palette != nullptr;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(png, info, palette, 256);
  if (textCount > 0) png_set_text(png, info, texts, textCount);
  switch (effort) {
    case Effort::Fastest:
      png_set_compression_level(png, 1);
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
      break;
    case Effort::Default: break;
    case Effort::Best: png_set_compression_level(png, 9); break;
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode(const PictureView& image, Effort effort, const Texts& textChunks) {
  if (!image.wellFormed()) throw Error("the picture is malformed");
  const bool indexed = image.indexed();
  const std::size_t bytesPerPixel = indexed ? 1 : 3;

  Output out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, onError, onWarning);
  if (!png) throw Error("out of memory writing a PNG");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw Error("out of memory writing a PNG");
  }
  png_set_write_fn(png, &out, append, flush);

  std::vector<png_color> palette;
  if (indexed) {
    palette.assign(256, png_color{0, 0, 0});
    for (std::size_t i = 0; i < image.palette.size(); ++i)
      palette[i] = {image.palette[i].r, image.palette[i].g, image.palette[i].b};
  }
  std::vector<png_text> texts(textChunks.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<char*>(textChunks[i].first.c_str());
    texts[i].text = const_cast<char*>(textChunks[i].second.c_str());
    texts[i].text_length = textChunks[i].second.size();
  }
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * bytesPerPixel;
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(image.pixels.data() + y * rowBytes);

  const bool done = writeAll(png, info, image, effort, indexed ? palette.data() : nullptr, texts.data(),
                             static_cast<int>(texts.size()), rows.data());
  png_destroy_write_struct(&png, &info);
  if (!done) throw Error(out.error.empty() ? "libpng failed" : out.error);
  return std::move(out.bytes);
}

}  // namespace pc::pngwrite
