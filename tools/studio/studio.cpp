// The studio's module (quorvane-studio.js and .wasm): quorvane-font's and quorvane-pcx's own
// code compiled for the page, which calls it on the files it writes into the module's file
// system. Each call answers 0 when it wrote its output and 1 when it refused, having said why;
// what the tools print is handed to the page as Module.onMessage(kind, text), the text in the
// tool's words without the tool's name before them: kind "error" for the line of a refusal,
// "warning" and "note" for what the tool prints after "warning: " and "note: ", and "info" for
// what it prints on standard output (quorvane-font's "wrote ...").
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "files/output.h"
#include "hardware/vga.h"
#include "tools/check/gameread.h"
#include "tools/font/commands.h"
#include "tools/pcx/pcxfile.h"
#include "tools/pcx/topcx.h"

namespace {

EM_JS(void, studio_tell, (const char* kind, const char* text), {
  if (Module.onMessage) Module.onMessage(UTF8ToString(kind), UTF8ToString(text));
});

void tell(const char* kind, const std::string& text) { studio_tell(kind, text.c_str()); }

// Runs `body`: 0 when it returns, 1 with its reason told as an error when it throws.
template <typename Body>
int guarded(Body&& body) {
  try {
    body();
    return 0;
  } catch (const std::exception& e) {
    tell("error", e.what());
    return 1;
  }
}

// The pixels of the screen: a mask of the bars or of the rising pixels holds a byte for each.
constexpr std::size_t kScreenPixels = std::size_t{pcxtool::kGameWidth} * pcxtool::kGameHeight;

// A file of the page's that holds exactly `bytes` bytes.
std::vector<std::uint8_t> readSized(const std::string& path, std::size_t bytes, const std::string& what) {
  std::vector<std::uint8_t> data = pcxtool::readFile(path);
  if (data.size() != bytes)
    throw pc::Error(path + " is " + std::to_string(data.size()) + " bytes, not the " + std::to_string(bytes) +
                    " of " + what);
  return data;
}

// The rising mask in the file `rising`: a byte a pixel, non-zero where the picture rises last,
// or the mask picture fitted as the picture was, its RGBA, taken as topcx takes a mask (light
// and opaque where it rises).
std::vector<std::uint8_t> risingOf(const std::string& rising) {
  std::vector<std::uint8_t> bytes = pcxtool::readFile(rising);
  if (bytes.size() == 4 * kScreenPixels) {
    pcxtool::PngImage mask;
    mask.width = pcxtool::kGameWidth;
    mask.height = pcxtool::kGameHeight;
    mask.pixels = std::move(bytes);
    return pcxtool::risingMask(mask);
  }
  if (bytes.size() != kScreenPixels)
    throw pc::Error(rising + " is " + std::to_string(bytes.size()) + " bytes, not the " +
                    std::to_string(kScreenPixels) + " of a 320x200 rising mask (or the " +
                    std::to_string(4 * kScreenPixels) + " of its RGBA)");
  for (std::uint8_t& r : bytes) r = r ? 1 : 0;
  return bytes;
}

// topcx's PCX written, and what it says of it told.
void write(const pcxtool::Converted& converted, const std::string& pcx) {
  for (const pcxtool::Said& s : converted.said)
    tell(s.kind == pcxtool::Said::Kind::note ? "note" : "warning", s.text);
  pc::outfile::writeFile(pcx, converted.pcx);
}

pcxtool::QuantiseOptions titleOptions() {
  pcxtool::QuantiseOptions options;
  options.title = true;
  return options;
}

}  // namespace

extern "C" {

// quorvane-font compile BDF FNT, then, unless `specimen_png` is "", quorvane-font specimen FNT
// SPECIMEN.
EMSCRIPTEN_KEEPALIVE int studio_font(const char* bdf, const char* fnt, const char* specimen_png) {
  return guarded([&] {
    const std::string summary =
        fonttool::compileFontFile(bdf, fnt, {}, [](const std::string& warning) { tell("warning", warning); });
    tell("info", summary);
    if (*specimen_png) fonttool::writeSpecimen(fnt, specimen_png, {}, fonttool::kSpecimenScale);
  });
}

// quorvane-pcx topcx --title PNG PCX [--rising RISING], for a PNG of 320x200 (others refused).
EMSCRIPTEN_KEEPALIVE int studio_title_png(const char* png, const char* rising_png, const char* pcx) {
  return guarded([&] {
    const pcxtool::LoadedPicture loaded = pcxtool::loadScreenPng(pcxtool::readFile(png), png);
    pcxtool::QuantiseOptions options = titleOptions();
    const bool risingAsked = *rising_png != 0;
    if (risingAsked) {
      const std::vector<std::uint8_t> maskBytes = pcxtool::readFile(rising_png);
      pcxtool::checkMaskSize(pcxtool::pngSize(maskBytes, rising_png), loaded, rising_png, png);
      options.rising = pcxtool::risingMask(pcxtool::loadScreenPng(maskBytes, rising_png).image);
    }
    write(pcxtool::convertPicture(loaded, options, png, pcx, risingAsked), pcx);
  });
}

// topcx --title --fit after its fitting, of a picture the page fitted: `rgba` its 320x200
// pixels, four bytes each (black in the bars, which dithering reads as the tool's are); `bars`
// "" or a byte a pixel, non-zero in a padded picture's bars; `rising` "", or a byte a pixel,
// non-zero where it rises last, or the rising mask's picture fitted as `rgba` was (its RGBA).
EMSCRIPTEN_KEEPALIVE int studio_title_rgba(const char* rgba, const char* bars, const char* rising, const char* pcx) {
  return guarded([&] {
    pcxtool::LoadedPicture loaded;
    loaded.sourceWidth = loaded.image.width = pcxtool::kGameWidth;
    loaded.sourceHeight = loaded.image.height = pcxtool::kGameHeight;
    loaded.image.pixels = readSized(rgba, 4 * kScreenPixels, "a 320x200 picture's RGBA");
    for (std::size_t i = 3; i < loaded.image.pixels.size(); i += 4)
      if (loaded.image.pixels[i] != 255) loaded.image.transparency = true;
    if (*bars) loaded.bars = readSized(bars, kScreenPixels, "a 320x200 picture's bars");
    pcxtool::QuantiseOptions options = titleOptions();
    if (*rising) options.rising = risingOf(rising);
    write(pcxtool::convertPicture(loaded, options, rgba, pcx, *rising != 0), pcx);
  });
}

// The 320x200 RGBA of the title picture `pcx` at the title screen's key wait: the pixels and
// palette as the game reads them, each entry through the DAC (6 bits), entry 255 raised to
// white and those that rise last raised to their colours.
EMSCRIPTEN_KEEPALIVE int studio_preview(const char* pcx, const char* rgba_out) {
  return guarded([&] {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(pcx, "rb"), &std::fclose);
    if (!file) throw pc::Error(std::string("cannot open ") + pcx + ": " + std::strerror(errno));
    const checktool::GamePicture picture = checktool::readGamePicture(file.get());
    std::vector<std::uint8_t> out;
    out.reserve(4 * kScreenPixels);
    for (const std::uint8_t index : picture.pixels) {
      pc::Rgb6 dac{};
      for (std::size_t c = 0; c < 3; ++c)
        dac[c] = static_cast<std::uint8_t>(index == checktool::kWhite ? 63 : picture.palette[index][c] >> 2);
      const pc::Rgb8 shown = pc::toRgb8(dac);
      out.insert(out.end(), {shown.r, shown.g, shown.b, 255});
    }
    pc::outfile::writeFile(rgba_out, out);
  });
}

}  // extern "C"
