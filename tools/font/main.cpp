// quorvane-font: makes fonts for the game from BDF bitmap fonts, and shows them.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/filekind.h"
#include "tools/common/input.h"
#include "tools/common/toolmain.h"
#include "tools/font/bdf.h"
#include "tools/font/compile.h"
#include "tools/font/fontfile.h"
#include "tools/font/specimen.h"

namespace {

using tooling::number;
using tooling::UsageError;

constexpr const char* kHelp = R"(Usage: quorvane-font compile [OPTION]... FONT.bdf OUT.fnt
       quorvane-font specimen [OPTION]... FONT.fnt OUT.png
Makes bitmap fonts for Quorvane, and specimen sheets of them.

compile: converts a BDF bitmap font into the game's font format. The cell is the font's
ascent plus descent high; each glyph is trimmed to its ink unless --fixed is given. It says
what it wrote: the glyphs, their codes and the font's height.
  --ink N          palette index of the glyphs' pixels (default 15, white)
  --background N   palette index of the rest of each cell (default 0, black)
  --shadow N       add a shadow in palette index N, one pixel right of and below the ink
  --fixed          keep each glyph's advance width instead of trimming it to its ink
  --spacing N      blank columns after each trimmed glyph (default 1)
  --space-width N  width of glyphs without ink, such as the space (default half the advance)
  --codes A-B      the character codes to take (default 32-126, printable ASCII)

specimen: draws every glyph of a font file, and sample lines, as the game draws them on the
mode 13h default palette, into a PNG.
  --text TEXT      a sample line (may be given more than once)
  --width N        the sheet's width in font pixels (default 320, the game's screen)
  --scale N        pixels per font pixel, 1 to 16 (default 2)

  --help           show this help and exit
  --version        show the version and exit

Exit status: 0 on success, 1 for a bad or unreadable input or a failed write, 2 for a bad
command line.
)";

using tooling::CommandLine;

// The two files every command takes.
CommandLine split(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                  const std::vector<std::string>& flags) {
  return tooling::splitCommandLine(args, valued, flags, 2, "needs an input and an output file");
}

int compile(const std::vector<std::string>& args) {
  const CommandLine line =
      split(args, {"--ink", "--background", "--shadow", "--spacing", "--space-width", "--codes"}, {"--fixed"});
  fonttool::CompileOptions options;
  for (const auto& [name, value] : line.options) {
    if (name == "--ink")
      options.ink = static_cast<std::uint8_t>(number(name, value, 0, 255));
    else if (name == "--background")
      options.background = static_cast<std::uint8_t>(number(name, value, 0, 255));
    else if (name == "--shadow")
      options.shadow = static_cast<std::uint8_t>(number(name, value, 0, 255));
    else if (name == "--fixed")
      options.proportional = false;
    else if (name == "--spacing")
      options.spacing = number(name, value, 0, 16);
    else if (name == "--space-width")
      options.spaceWidth = number(name, value, 1, 255);
    else if (name == "--codes") {
      const auto dash = value.find('-');
      if (dash == std::string::npos) throw UsageError{"option --codes needs a range A-B, not '" + value + "'"};
      options.firstCode = number(name, value.substr(0, dash), 0, 255);
      options.lastCode = number(name, value.substr(dash + 1), 0, 255);
      if (options.firstCode > options.lastCode)
        throw UsageError{"option --codes needs A no greater than B, not '" + value + "'"};
    }
  }
  const std::string& input = line.files[0];
  std::ifstream in = tooling::openInput(input);
  if (const auto kind = tooling::fileKind(tooling::startOf(in)))
    if (const auto why = tooling::notABdfFont(*kind)) throw pc::Error(input + ": is " + *why);
  const fonttool::BdfFont bdf = fonttool::parseBdf(in, input);
  std::vector<std::string> warnings;
  const fonttool::Font font = fonttool::compileBdf(bdf, options, &warnings);
  for (const auto& w : warnings) std::cerr << "quorvane-font: warning: " << w << "\n";
  unsigned glyphs = 0;
  for (const auto& g : font.glyphs) glyphs += g ? 1 : 0;
  if (glyphs == 0) throw pc::Error(input + " has no glyphs in the codes asked for");
  fonttool::writeFontFile(line.files[1], font);
  int first = -1, last = -1;
  for (int code = 0; code < 256; ++code)
    if (font.glyphs[static_cast<std::size_t>(code)]) {
      if (first < 0) first = code;
      last = code;
    }
  std::cout << "quorvane-font: wrote " << line.files[1] << ": " << glyphs << (glyphs == 1 ? " glyph" : " glyphs")
            << " (codes " << first << "-" << last << "), " << unsigned{font.height} << " pixels high\n";
  return 0;
}

int specimen(const std::vector<std::string>& args) {
  const CommandLine line = split(args, {"--text", "--width", "--scale"}, {});
  fonttool::SpecimenOptions options;
  unsigned scale = 2;
  for (const auto& [name, value] : line.options) {
    if (name == "--text")
      options.lines.push_back(value);
    else if (name == "--width")
      options.width = number(name, value, 16, 4096);
    else if (name == "--scale")
      scale = number(name, value, 1, 16);
  }
  const std::string& input = line.files[0];
  const fonttool::Font font = fonttool::readFontFile(input);
  const fonttool::Image image = fonttool::renderSpecimen(font, options);
  const std::string name = std::filesystem::path(input).filename().string();
  fonttool::writePng(line.files[1], image, pc::defaultPalette13h(), scale,
                     {{"Title", "Specimen of " + name},
                      {"Source", "generated from " + name + " by quorvane-font specimen"},
                      {"Software", "quorvane-font"}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tooling::toolMain("quorvane-font", QUORVANE_VERSION, kHelp, {{"compile", compile}, {"specimen", specimen}},
                           argc, argv);
}
