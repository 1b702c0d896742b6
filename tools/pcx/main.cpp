// quorvane-pcx: PNG pictures into the PCX files the game shows, and PCX files back into PNG.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/check/check.h"
#include "tools/common/toolmain.h"
#include "tools/pcx/convert.h"
#include "tools/pcx/pcxfile.h"
#include "tools/pcx/pngfile.h"

namespace {

using tooling::number;
using tooling::UsageError;

constexpr const char* kHelp = R"(Usage: quorvane-pcx topcx [OPTION]... IN.png OUT.pcx
       quorvane-pcx topng IN.pcx OUT.png
Converts pictures between PNG and the 256-colour PCX format that Quorvane shows.

topcx: writes a run-length coded PCX (version 5, 8 bits, 1 plane) with its 256-colour
palette at the end. A palette PNG keeps its pixels and palette exactly (missing entries are
black); a grey PNG maps each grey level to the same palette index; any other PNG is quantised
to 256 colours by libimagequant. The game shows pictures of 320x200; other sizes are written
with a warning.
The title screen holds palette entries 157-175 black until the rest of the picture has shown
and raises them last, and shows entry 255 black and then raises it to white, whatever colour
the file gives it. topcx says how many pixels of the picture are in those entries, with a
warning when entry 255 is a colour that will not show; --title keeps them free.
  --colours N      quantise true-colour pictures to N colours, 2 to 256 (default 256)
  --no-dither      quantise without dithering
  --title          quantise into the entries the title screen leaves alone (at most 236
                   colours, none in 157-175 or 255), the darkest in entry 0; grey PNGs are
                   quantised too, palette PNGs kept as they are
  --rising MASK.png  with --title (which it implies): the pixels that are light in MASK.png
                   (a PNG of the picture's size; dark or transparent elsewhere), lettering
                   say, go into entries 157-175 (at most 19 colours) and rise last

topng: writes an 8-bit palette PNG with the PCX's pixels and all 256 palette entries.

  --help           show this help and exit
  --version        show the version and exit

Exit status: 0 on success, 1 for a bad or unreadable input or a failed write, 2 for a bad
command line.
)";

void warn(const std::vector<std::string>& warnings) {
  for (const auto& w : warnings) std::cerr << "quorvane-pcx: warning: " << w << "\n";
}

// What the title screen will do with the picture's colours, as quorvane-check says it; the
// rising pixels are left unsaid when --rising asked for them.
void tellTitleColours(const pcxtool::Picture& picture, const std::string& output, bool risingAsked) {
  std::vector<checktool::Finding> findings;
  if (!risingAsked)
    if (auto f = checktool::heldColourFinding(picture.pixels)) findings.push_back(*f);
  if (auto f = checktool::whiteColourFinding(picture.pixels, picture.palette)) findings.push_back(*f);
  for (const checktool::Finding& f : findings) {
    std::cerr << "quorvane-pcx: " << (f.severity == checktool::Severity::note ? "note: " : "warning: ") << output
              << ": " << f.message << "\n";
  }
}

int toPcx(const std::vector<std::string>& args) {
  pcxtool::QuantiseOptions options;
  std::string mask;
  const tooling::CommandLine line =
      tooling::splitCommandLine(args, {"--colours", "--colors", "--rising"}, {"--no-dither", "--title"}, 2,
                                "topcx needs an input PNG and an output PCX");
  for (const auto& [name, value] : line.options) {
    if (name == "--no-dither") {
      options.dither = false;
    } else if (name == "--title") {
      options.title = true;
    } else if (name == "--rising") {
      mask = value;
      options.title = true;
    } else {
      options.colours = number(name, value, 2, 256);
    }
  }
  const std::vector<std::string>& files = line.files;
  const std::string& input = files[0];
  const pcxtool::PngImage png = pcxtool::decodePng(pcxtool::readFile(input), input);
  if (!mask.empty()) {
    const pcxtool::PngImage rising = pcxtool::decodePng(pcxtool::readFile(mask), mask);
    if (rising.width != png.width || rising.height != png.height)
      throw pcxtool::Error(mask + " is " + std::to_string(rising.width) + "x" + std::to_string(rising.height) + ", " +
                           input + " " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                           ": a rising mask is the picture's size");
    options.rising = pcxtool::risingMask(rising);
  }
  std::vector<std::string> warnings;
  const pcxtool::Picture picture = pcxtool::pictureFromPng(png, options, input, &warnings);
  if (picture.width != pcxtool::kGameWidth || picture.height != pcxtool::kGameHeight)
    warnings.push_back(input + " is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                       "; the game shows only 320x200 pictures");
  const auto bytes = pcxtool::encodePcx(picture);
  warn(warnings);
  tellTitleColours(picture, files[1], !mask.empty());
  pcxtool::writeFile(files[1], bytes);
  return 0;
}

int toPng(const std::vector<std::string>& args) {
  const std::vector<std::string> files =
      tooling::splitCommandLine(args, {}, {}, 2, "topng needs an input PCX and an output PNG").files;
  const std::string& input = files[0];
  std::vector<std::string> warnings;
  const pcxtool::Picture picture = pcxtool::decodePcx(pcxtool::readFile(input), input, &warnings);
  const auto bytes = pcxtool::encodePng(picture, {{"Software", "quorvane-pcx"}});
  warn(warnings);
  pcxtool::writeFile(files[1], bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tooling::toolMain("quorvane-pcx", QUORVANE_VERSION, kHelp, {{"topcx", toPcx}, {"topng", toPng}}, argc, argv);
}
