// quorvane-pcx: PNG pictures into the PCX files the game shows, and PCX files back into PNG.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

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
  --colours N      quantise true-colour pictures to N colours, 2 to 256 (default 256)
  --no-dither      quantise without dithering

topng: writes an 8-bit palette PNG with the PCX's pixels and all 256 palette entries.

  --help           show this help and exit
  --version        show the version and exit

Exit status: 0 on success, 1 for a bad or unreadable input or a failed write, 2 for a bad
command line.
)";

void warn(const std::vector<std::string>& warnings) {
  for (const auto& w : warnings) std::cerr << "quorvane-pcx: warning: " << w << "\n";
}


int toPcx(const std::vector<std::string>& args) {
  pcxtool::QuantiseOptions options;
  const tooling::CommandLine line = tooling::splitCommandLine(
      args, {"--colours", "--colors"}, {"--no-dither"}, 2, "topcx needs an input PNG and an output PCX");
  for (const auto& [name, value] : line.options) {
    if (name == "--no-dither") options.dither = false;
    else options.colours = number(name, value, 2, 256);
  }
  const std::vector<std::string>& files = line.files;
  const std::string& input = files[0];
  const pcxtool::PngImage png = pcxtool::decodePng(pcxtool::readFile(input), input);
  std::vector<std::string> warnings;
  const pcxtool::Picture picture = pcxtool::pictureFromPng(png, options, input, &warnings);
  if (picture.width != pcxtool::kGameWidth || picture.height != pcxtool::kGameHeight)
    warnings.push_back(input + " is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                       "; the game shows only 320x200 pictures");
  const auto bytes = pcxtool::encodePcx(picture);
  warn(warnings);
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
  return tooling::toolMain("quorvane-pcx", QUORVANE_VERSION, kHelp,
                           {{"topcx", toPcx}, {"topng", toPng}}, argc, argv);
}
