// quorvane-font: makes fonts for the game from BDF bitmap fonts, and shows them.
#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/toolmain.h"
#include "tools/font/commands.h"

namespace {

using tooling::number;
using tooling::UsageError;

// Printed as it stands. The defaults and ranges named here are repeated from CompileOptions,
// kSpecimenScale and the number calls below, so a change to one needs the same change here.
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
  // A wrong count ends as a usage error, such as "needs an input and an output file, 1 given",
  // with status 2.
  return tooling::splitCommandLine(args, valued, flags, 2, "needs an input and an output file");
}

// Reads all the options before any file is opened, so a bad command line leaves both files alone.
// Options are applied in the order given, and a repeated one replaces the earlier value: "--ink 3
// --ink 7" draws with 7.
int compile(const std::vector<std::string>& args) {
  // These lists must match the names tested in the loop. A name missing here is rejected as
  // unknown, and one listed here without a branch below would be accepted and have no effect.
  const CommandLine line =
      split(args, {"--ink", "--background", "--shadow", "--spacing", "--space-width", "--codes"}, {"--fixed"});
  fonttool::CompileOptions options;
  for (const auto& [name, value] : line.options) {
    // number throws outside 0 to 255, so the narrowing cast to a byte loses nothing.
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
      // Splits at the first dash, so "32-126" gives 32 and 126. An empty side, as in "-126" or
      // "32-", is refused by number, and so is a second dash, as in "32--126", which leaves the
      // negative -126.
      const auto dash = value.find('-');
      if (dash == std::string::npos) throw UsageError{"option --codes needs a range A-B, not '" + value + "'"};
      options.firstCode = number(name, value.substr(0, dash), 0, 255);
      options.lastCode = number(name, value.substr(dash + 1), 0, 255);
      // Equal ends are allowed: "65-65" takes the one code 65.
      if (options.firstCode > options.lastCode)
        throw UsageError{"option --codes needs A no greater than B, not '" + value + "'"};
    }
  }
  // Warnings go to standard error and the summary to standard output, so either can be redirected
  // without the other. A throw from here skips the summary and is turned into the exit status by
  // toolMain.
  const std::string summary = fonttool::compileFontFile(line.files[0], line.files[1], options, [](const std::string& w) {
    std::cerr << "quorvane-font: warning: " << w << "\n";
  });
  std::cout << "quorvane-font: " << summary << "\n";
  return 0;
}

int specimen(const std::vector<std::string>& args) {
  const CommandLine line = split(args, {"--text", "--width", "--scale"}, {});
  fonttool::SpecimenOptions options;
  // Kept apart from options because it affects only how large the PNG's pixels are written, not
  // how the sheet is laid out.
  unsigned scale = fonttool::kSpecimenScale;
  // Each --text adds another line in the order given, whereas a repeated --width or --scale
  // replaces the earlier one.
  for (const auto& [name, value] : line.options) {
    if (name == "--text")
      options.lines.push_back(value);
    else if (name == "--width")
      options.width = number(name, value, 16, 4096);
    else if (name == "--scale")
      scale = number(name, value, 1, 16);
  }
  fonttool::writeSpecimen(line.files[0], line.files[1], options, scale);
  return 0;
}

}  // namespace

// toolMain strips the command word before calling the function paired with it here. The same names
// make up its message when no command is given: "needs a command: compile or specimen".
int main(int argc, char** argv) {
  return tooling::toolMain("quorvane-font", QUORVANE_VERSION, kHelp, {{"compile", compile}, {"specimen", specimen}},
                           argc, argv);
}
