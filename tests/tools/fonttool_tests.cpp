// quorvane-font: BDF reading, compiling into the game's format, specimen sheets, and our font.
#include <gtest/gtest.h>
#include <png.h>

#include <sstream>

#include "h/font.h"
#include "support.h"
#include "tools/font/bdf.h"
#include "tools/font/compile.h"
#include "tools/font/fontfile.h"
#include "tools/font/specimen.h"

using testing_support::runExecutable;
using testing_support::TempDir;
using testing_support::UseDataDir;

namespace {

// A 4-pixel-high font (ascent 3, descent 1): 'i' is one column of ink at x = 2 of a 5-wide
// advance, 'L' two columns, the space none, '\n' a control code with a glyph.
const char* kBdf = R"(STARTFONT 2.1
COMMENT a test font
FONT -test-
SIZE 4 75 75
FONTBOUNDINGBOX 5 4 0 -1
STARTPROPERTIES 2
FONT_ASCENT 3
FONT_DESCENT 1
ENDPROPERTIES
CHARS 4
STARTCHAR space
ENCODING 32
DWIDTH 5 0
BBX 5 4 0 -1
BITMAP
00
00
00
00
ENDCHAR
STARTCHAR i
ENCODING 105
DWIDTH 5 0
BBX 1 3 2 0
BITMAP
80
80
80
ENDCHAR
STARTCHAR L
ENCODING 76
DWIDTH 5 0
BBX 5 4 0 -1
BITMAP
40
40
60
00
ENDCHAR
STARTCHAR newline
ENCODING 10
DWIDTH 5 0
BBX 5 4 0 -1
BITMAP
F8
F8
F8
F8
ENDCHAR
ENDFONT
)";

// Reads the font from memory, so a case needs no file on disk. The name passed along is the prefix
// that every expected message starts with, as in "test.bdf:24: ...".
fonttool::BdfFont parse(const std::string& text) {
  std::istringstream in(text);
  return fonttool::parseBdf(in, "test.bdf");
}

// Turns the outcome into a string, so a case compares the whole message, line number included.
// Only pc::Error is caught: any other exception type escapes and fails the test. A parse that
// succeeds gives "(no error)", which matches none of the expected messages.
std::string parseError(const std::string& text) {
  try {
    parse(text);
  } catch (const pc::Error& e) {
    return e.what();
  }
  return "(no error)";
}

// A code with no glyph gives an empty vector instead of a dereference of nothing, so a missing
// glyph shows up as a failed comparison. The code is an unsigned char so that values above 127,
// such as 200, index the table without turning negative.
std::vector<std::uint8_t> pixels(const fonttool::Font& font, unsigned char code) {
  return font.glyphs[code] ? font.glyphs[code]->pixels : std::vector<std::uint8_t>{};
}

}  // namespace

// Checks the reader alone, before any trimming or colouring: the rows are still bits over the
// glyph's full box.
TEST(FontTool, ReadsBdfGlyphs) {
  const auto bdf = parse(kBdf);
  EXPECT_EQ(bdf.ascent, 3);
  EXPECT_EQ(bdf.descent, 1);
  ASSERT_EQ(bdf.glyphs.size(), 4u);
  // Glyphs keep the order of the file, not that of their codes, so index 2 is 'L' (76) although
  // 'i' (105) stands before it.
  const auto& l = bdf.glyphs[2];
  EXPECT_EQ(l.name, "L");
  EXPECT_EQ(l.encoding, 76);
  EXPECT_EQ(l.advance, 5);
  ASSERT_EQ(l.rows.size(), 4u);
  // The row is hex 60, binary 01100000. The box is 5 wide, so the first five bits count, leftmost
  // pixel first, and the three padding bits are dropped.
  EXPECT_EQ(l.rows[2], (std::vector<bool>{false, true, true, false, false}));
}

TEST(FontTool, BadBdfIsRefusedWithItsLine) {
  const std::string good = kBdf;
  // Changes the first match only. A pattern that is no longer in kBdf makes find return npos, and
  // replace then throws std::out_of_range, so a stale case fails instead of parsing the good font.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  EXPECT_EQ(parseError(""), "test.bdf:0: not a BDF font (no STARTFONT line)");
  EXPECT_EQ(parseError("\x89PNG\r\n"), "test.bdf:1: not a BDF font (no STARTFONT line)");
  EXPECT_EQ(parseError(replaced("80\n80\n80\n", "80\nZZ\n80\n")),
            "test.bdf:27: bitmap row of glyph 'i' is not hexadecimal: 'ZZ'");
  EXPECT_EQ(parseError(replaced("BBX 1 3 2 0", "BBX 1 3 two 0")), "test.bdf:24: BBX needs whole numbers, not 'two'");
  EXPECT_EQ(parseError(replaced("BBX 1 3 2 0", "BBX 1 3 2")), "test.bdf:24: BBX needs 4 numbers");
  EXPECT_EQ(parseError(replaced("BBX 1 3 2 0", "BBX 5000 3 2 0")), "test.bdf:24: glyph 'i' has a box of 5000x3");
  EXPECT_EQ(parseError(replaced("80\nENDCHAR\nSTARTCHAR L", "ENDCHAR\nSTARTCHAR L")),
            "test.bdf:28: the bitmap of glyph 'i' has 2 rows, its BBX says 3");
  // Rows are padded to whole bytes, so even a box one pixel wide needs two hex digits.
  EXPECT_EQ(parseError(replaced("80\n80\n80\n", "80\n8\n80\n")),
            "test.bdf:27: bitmap row of glyph 'i' has 1 hex digits, 2 expected");
  EXPECT_EQ(parseError(good.substr(0, good.find("ENDCHAR"))), "test.bdf:19: the file ends inside glyph 'space'");
  EXPECT_EQ(parseError(replaced("ENDFONT\n", "")), "test.bdf:49: the font ends without ENDFONT");
  EXPECT_EQ(parseError(std::string("STARTFONT 2.1\n") + std::string(70000, 'A')),
            "test.bdf:1: a line is longer than 65536 characters");
  // The bitmap has as many rows as the BBX says, and ENDCHAR follows it: nothing after the rows
  // (another row, a DWIDTH) is taken.
  EXPECT_EQ(parseError(replaced("80\n80\n80\nENDCHAR", "80\n80\n80\n80\nENDCHAR")),
            "test.bdf:29: glyph 'i' has '80' after the 3 rows of its bitmap (its BBX's height); ENDCHAR expected");
  EXPECT_EQ(parseError(replaced("80\n80\n80\nENDCHAR", "80\n80\n80\nDWIDTH 9 0\nENDCHAR")),
            "test.bdf:29: glyph 'i' has 'DWIDTH 9 0' after the 3 rows of its bitmap (its BBX's height); ENDCHAR "
            "expected");
}

// Metrics near the ends of int, which no bitmap font has, are refused where they are read, so
// that no sum of them in the reader or the compiler can overflow.
TEST(FontTool, MetricsBeyondAnyBitmapFontAreRefused) {
  const std::string good = kBdf;
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::string noProperties = replaced("FONT_ASCENT 3\nFONT_DESCENT 1\n", "");
  const auto withBox = [&](const std::string& box) {
    std::string s = noProperties;
    // 24 is the length of the whole text being replaced, keyword included: 15 letters, a space and
    // the 8 characters of "5 4 0 -1".
    s.replace(s.find("FONTBOUNDINGBOX 5 4 0 -1"), 24, "FONTBOUNDINGBOX " + box);
    return s;
  };
  const std::string range = " needs numbers from -32768 to 32767, not ";
  struct Case {
    std::string bdf, error;
  } cases[] = {
      {replaced("DWIDTH 5 0\nBBX 5 4 0 -1\nBITMAP\n00", "DWIDTH 2147483647 0\nBBX 5 4 0 -1\nBITMAP\n00"),
       "test.bdf:13: DWIDTH" + range + "2147483647"},
      {replaced("BBX 1 3 2 0", "BBX 1 3 2147483647 0"), "test.bdf:24: BBX" + range + "2147483647"},
      {replaced("BBX 1 3 2 0", "BBX 1 3 -2147483648 0"), "test.bdf:24: BBX" + range + "-2147483648"},
      {replaced("BBX 1 3 2 0", "BBX 1 3 2 2147483647"), "test.bdf:24: BBX" + range + "2147483647"},
      {replaced("FONT_ASCENT 3", "FONT_ASCENT 2147483647"), "test.bdf:7: FONT_ASCENT" + range + "2147483647"},
      {replaced("FONT_DESCENT 1", "FONT_DESCENT -2147483640"), "test.bdf:8: FONT_DESCENT" + range + "-2147483640"},
      {withBox("5 2147483647 0 -1"), "test.bdf:5: FONTBOUNDINGBOX" + range + "2147483647"},
      {withBox("5 4 0 -2147483648"), "test.bdf:5: FONTBOUNDINGBOX" + range + "-2147483648"},
      {withBox("5 4 0 32768"), "test.bdf:5: FONTBOUNDINGBOX" + range + "32768"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseError(c.bdf), c.error);
  // The ends of the range are taken: a font may sit far from its origin.
  EXPECT_EQ(parseError(withBox("5 32767 0 -32768")), "test.bdf:48: the font's height (ascent + descent) is 32767");
  // Both offsets sit at opposite ends of the accepted range, so the reader must take them and the
  // compiler must do its sums with them.
  const auto far = parse(replaced("BBX 1 3 2 0", "BBX 1 3 32767 -32768"));
  EXPECT_EQ(far.glyphs[1].xoff, 32767);
  EXPECT_EQ(far.glyphs[1].yoff, -32768);
  std::vector<std::string> warnings;
  const auto font = fonttool::compileBdf(far, {}, &warnings);
  // All the ink of 'i' lies outside the cell, yet the glyph is kept and the loss is reported once
  // for the glyph, not once for each of its three pixels.
  ASSERT_TRUE(font.glyphs['i']);
  EXPECT_EQ(warnings, (std::vector<std::string>{"glyph 'i' (code 105) has ink outside its cell, cut off"}));
}

// Follows the default options through the compiler. The width is the inked columns plus the
// spacing: 1 + 1 = 2 for 'i', 2 + 1 = 3 for 'L'. Only columns are trimmed; each glyph keeps all 4
// rows of the font, so 'i', which has no ink below the baseline, ends in a blank row.
TEST(FontTool, TrimsEachGlyphToItsInkPlusSpacing) {
  const auto bdf = parse(kBdf);
  fonttool::CompileOptions options;  // ink 15 on 0, spacing 1, codes 32-126
  const auto font = fonttool::compileBdf(bdf, options);
  EXPECT_EQ(font.height, 4);
  EXPECT_FALSE(font.glyphs['\n']);  // control codes stay out unless asked for
  ASSERT_TRUE(font.glyphs['i'] && font.glyphs['L'] && font.glyphs[' ']);
  EXPECT_EQ(font.glyphs['i']->width, 2);
  EXPECT_EQ(pixels(font, 'i'), (std::vector<std::uint8_t>{15, 0, 15, 0, 15, 0, 0, 0}));
  EXPECT_EQ(font.glyphs['L']->width, 3);
  // The ink of 'L' starts in column 1 of its box, and trimming moves it to column 0: 40, 40, 60
  // and 00 become 15 0 0, 15 0 0, 15 15 0 and a blank row. The last column is the spacing.
  EXPECT_EQ(pixels(font, 'L'), (std::vector<std::uint8_t>{15, 0, 0, 15, 0, 0, 15, 15, 0, 0, 0, 0}));
  EXPECT_EQ(font.glyphs[' ']->width, 3);  // half the advance, rounded up
  EXPECT_EQ(pixels(font, ' '), std::vector<std::uint8_t>(12, 0));
}

// Three compilations of one font: a coloured one with shadow, a fixed-width one over all codes,
// and one over a narrow range.
TEST(FontTool, ColoursShadowFixedWidthsAndCodeRanges) {
  const auto bdf = parse(kBdf);
  fonttool::CompileOptions options;
  options.ink = 31;
  options.background = 16;
  options.shadow = 20;
  options.spacing = 0;
  options.spaceWidth = 2;
  auto font = fonttool::compileBdf(bdf, options);
  EXPECT_EQ(font.glyphs['i']->width, 2);  // the ink and its shadow column
  // The shadow falls one pixel right of and one below the ink, and never covers it. The top row
  // therefore has background beside the ink (31 16), the next two have shadow there (31 20), and
  // the row under the ink holds only the last shadow pixel (16 20).
  EXPECT_EQ(pixels(font, 'i'), (std::vector<std::uint8_t>{31, 16, 31, 20, 31, 20, 16, 20}));
  EXPECT_EQ(font.glyphs[' ']->width, 2);

  // Starts again from the defaults, so the colours, spacing and space width set above do not carry
  // over.
  options = {};
  options.proportional = false;
  options.firstCode = 0;
  options.lastCode = 255;
  font = fonttool::compileBdf(bdf, options);
  // At fixed width the glyph takes its full advance of 5 and keeps its place in it: the ink stays
  // at x = 2, the x offset in its BBX.
  EXPECT_EQ(font.glyphs['i']->width, 5);
  EXPECT_EQ(pixels(font, 'i')[2], 15);
  ASSERT_TRUE(font.glyphs['\n']);
  // Code 10 is now inside the range, so the control code gets its glyph: F8 is five set bits, and
  // 5 columns by 4 rows make 20 pixels of ink.
  EXPECT_EQ(pixels(font, '\n'), std::vector<std::uint8_t>(20, 15));

  options.firstCode = 100;
  options.lastCode = 110;
  font = fonttool::compileBdf(bdf, options);
  int count = 0;
  for (const auto& g : font.glyphs) count += g ? 1 : 0;
  // Of the codes 10, 32, 76 and 105 only 105, the 'i', lies from 100 to 110.
  EXPECT_EQ(count, 1);
}

// The format is one height byte, then for each glyph its code, its width and width times height
// pixels, row by row. The records come in rising code order, without a count or an end mark, so
// the decoder knows the end only by running out of bytes.
TEST(FontTool, FontFilesRoundTripAndBadOnesAreRefused) {
  fonttool::Font font;
  font.height = 2;
  font.glyphs['A'] = fonttool::Glyph{3, {1, 2, 3, 4, 5, 6}};
  font.glyphs[200] = fonttool::Glyph{1, {7, 8}};
  const auto bytes = fonttool::encodeFont(font);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{2, 'A', 3, 1, 2, 3, 4, 5, 6, 200, 1, 7, 8}));
  const auto back = fonttool::decodeFont(bytes);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(pixels(back, 'A'), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(pixels(back, 200), (std::vector<std::uint8_t>{7, 8}));

  const auto error = [](std::vector<std::uint8_t> b) -> std::string {
    try {
      fonttool::decodeFont(b);
    } catch (const pc::Error& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_EQ(error({}), "the file is empty: a font starts with its height");
  // The record starts at offset 1, after the height. Width 3 times height 2 asks for 6 pixels and
  // the file ends after 2.
  EXPECT_EQ(error({2, 'A', 3, 1, 2}), "the record of glyph 65 at offset 1 is cut short: 6 pixels expected, 2 there");
  EXPECT_EQ(error({2, 'A'}), "the record of glyph 65 at offset 1 is cut short before its width");
  EXPECT_EQ(error({2, 'A', 0}), "glyph 65 at offset 1 is empty (width or height 0): the game's loader stops there");

  // The same font was encoded above without trouble, so the empty 'B' is what makes the encoder
  // throw. A zero width is refused on writing as on reading.
  font.glyphs['B'] = fonttool::Glyph{0, {}};
  EXPECT_THROW(fonttool::encodeFont(font), pc::Error);
}

// Every pixel of the two glyphs has its own value from 1 to 6, so a single lookup in the sheet
// tells which glyph, row and column landed there.
TEST(FontTool, TheSpecimenDrawsGlyphsAsTheGameDoes) {
  fonttool::Font font;
  font.height = 2;
  font.glyphs['a'] = fonttool::Glyph{2, {1, 2, 3, 4}};
  font.glyphs['b'] = fonttool::Glyph{1, {5, 6}};
  fonttool::SpecimenOptions options;
  options.width = 40;
  options.lines = {"ba"};
  const auto image = fonttool::renderSpecimen(font, options);
  // Margins of 4, the glyph line, a blank line, the sample line, gaps of 2 between lines.
  EXPECT_EQ(image.width, 40u);
  // That adds up to 18 rows: the glyph line starts at y = 4, the blank line at 8 and the sample
  // line at 12.
  EXPECT_EQ(image.height, 4u + 2 + 2 + 2 + 2 + 2 + 4);
  const auto at = [&](unsigned x, unsigned y) { return image.pixels[y * image.width + x]; };
  EXPECT_EQ(at(4, 4), 1);
  EXPECT_EQ(at(5, 5), 4);
  EXPECT_EQ(at(6, 4), 5);  // 'b' right after 'a'
  EXPECT_EQ(at(7, 4), 0);
  EXPECT_EQ(at(4, 12), 5);  // the sample line "ba"
  // In "ba" the 'b' is 1 wide, so 'a' starts at x = 5, and the first pixel of its second row is 3.
  EXPECT_EQ(at(5, 13), 3);

  TempDir dir;
  const auto path = dir.path() / "sheet.png";
  // Scale 3 turns the sheet of 40 by 18 into a PNG of 120 by 54 pixels.
  fonttool::writePng(path, image, pc::defaultPalette13h(), 3, {{"Source", "test"}});
  png_image png{};
  // libpng's simplified API wants a zeroed structure with its version set before the first call.
  // Only the header is read here, so png_image_free has to release what begin_read allocated.
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
  EXPECT_EQ(png.width, 120u);
  EXPECT_EQ(png.height, image.height * 3);
  png_image_free(&png);
}

// Runs the built program itself. Status 2 goes with a wrong command line, status 1 with input or
// output that cannot be used. After the failures, one good run is carried through to the game's
// own loader.
TEST(FontTool, ShowsClearErrorsAndNonzeroStatus) {
  TempDir dir;
  dir.write("bad.bdf", "STARTFONT 2.1\nSTARTCHAR x\nBBX 1 1 0 0\nBITMAP\nQQ\nENDCHAR\nENDFONT\n");
  dir.write("good.bdf", kBdf);
  std::string wide = kBdf;  // the space's advance at the end of int
  wide.replace(wide.find("DWIDTH 5 0"), 10, "DWIDTH 2147483647 0");
  dir.write("wide.bdf", wide);
  // The literal is split because a hex escape swallows all hex digits after it, and 'A' is one.
  // The length is given so that the string holds exactly the 4 bytes: height 2, code 65, width 3
  // and one pixel of the 6 due.
  dir.write("short.fnt", std::string("\x02"
                                     "A\x03\x01",
                                     4));
  // Other kinds of font where the game's or a BDF is wanted: each named, and what to do.
  dir.write("font.bdf", kBdf);
  dir.write("font.pcf", std::string("\x01"
                                    "fcp\x0D\0\0\0\x01\0\0\0\x0C\0\0\0",
                                    16));
  // The explicit length matters: built from the pointer alone, the string would stop at the first
  // zero byte, after 3 bytes.
  dir.write("font.bdf.gz", std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10));
  const auto d = dir.path().string();
  const std::string kFont = std::string(QUORVANE_SOURCE_DATA_DIR) + "/FONTS/basic9.fnt";
  // One command line with the status and the start of the error text it must give. The paths of
  // the outputs in these cases must stay o.fnt and o.png, or lie in a folder that does not exist,
  // for the checks after the loop to mean anything.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, 2, "quorvane-font: needs a command: compile or specimen\n"},
      {{"draw"}, 2, "quorvane-font: unknown command 'draw'\n"},
      {{"compile", d + "/good.bdf"}, 2, "quorvane-font: needs an input and an output file, 1 given\n"},
      {{"compile", "--ink", "300", d + "/good.bdf", d + "/o.fnt"},
       2,
       "quorvane-font: option --ink needs a number from 0 to 255, not '300'\n"},
      {{"compile", "--codes", "9", d + "/good.bdf", d + "/o.fnt"},
       2,
       "quorvane-font: option --codes needs a range A-B, not '9'\n"},
      {{"compile", d + "/none.bdf", d + "/o.fnt"},
       1,
       "quorvane-font: cannot open " + d + "/none.bdf: No such file or directory\n"},
      {{"specimen", d + "/none.fnt", d + "/o.png"},
       1,
       "quorvane-font: cannot open " + d + "/none.fnt: No such file or directory\n"},
      {{"specimen", d + "/font.bdf", d + "/o.png"},
       1,
       "quorvane-font: " + d +
           "/font.bdf: is a BDF font, not one in the game's format: make one with 'quorvane-font compile FONT.bdf "
           "basic9.fnt'\n"},
      {{"compile", d + "/font.pcf", d + "/o.fnt"},
       1,
       "quorvane-font: " + d +
           "/font.pcf: is a PCF font, not a BDF one: turn it into BDF with pcf2bdf, then compile that\n"},
      {{"compile", d + "/font.bdf.gz", d + "/o.fnt"},
       1,
       "quorvane-font: " + d + "/font.bdf.gz: is a gzip-compressed file: uncompress it (gunzip), then compile that\n"},
      {{"compile", d, d + "/o.fnt"}, 1, "quorvane-font: " + d + " is a directory\n"},
      {{"compile", d + "/wide.bdf", d + "/o.fnt"},
       1,
       "quorvane-font: " + d + "/wide.bdf:13: DWIDTH needs numbers from -32768 to 32767, not 2147483647\n"},
      {{"compile", d + "/bad.bdf", d + "/o.fnt"},
       1,
       "quorvane-font: " + d + "/bad.bdf:5: bitmap row of glyph 'x' is not hexadecimal: 'QQ'\n"},
      {{"compile", "--codes", "200-210", d + "/good.bdf", d + "/o.fnt"},
       1,
       "quorvane-font: " + d + "/good.bdf has no glyphs in the codes asked for\n"},
      {{"compile", d + "/good.bdf", d + "/no/such/dir/o.fnt"},
       1,
       "quorvane-font: cannot write " + d + "/no/such/dir/o.fnt: No such file or directory\n"},
      {{"specimen", d + "/short.fnt", d + "/o.png"},
       1,
       "quorvane-font: " + d +
           "/short.fnt: the record of glyph 65 at offset 1 is cut short: 6 pixels expected, 1 there\n"},
      {{"specimen", d, d + "/o.png"}, 1, "quorvane-font: " + d + " is a directory\n"},
      // A sheet larger than the bound is refused before it is drawn (20,000 characters of sample
      // text took 1.9 GB, and libpng refused the sheet's height only after that).
      {{"specimen", "--text", std::string(20000, 'A'), "--scale", "16", kFont, d + "/o.png"},
       1,
       "quorvane-font: the specimen sheet would be 5120x68384 pixels, more than the tool draws (67108864 pixels); "
       "give less --text, or a smaller --width or --scale\n"},
      {{"specimen", "--text", std::string(20000, 'A'), "--width", "16", "--scale", "16", kFont, d + "/o.png"},
       1,
       "quorvane-font: the specimen sheet would be 256x3535584 pixels"},
  };
  for (const auto& c : cases) {
    const auto run = runExecutable(QUORVANE_FONT_EXE, c.args);
    EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args[0]) << " " << c.err;
    // Only as much of the output as the case spells out is compared, so the program may print more
    // after it. The last case relies on this and stops after the sheet's size.
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(run.out, "");
  }
  // No failed run may leave an output file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.fnt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.png"));

  // And a good run makes a font the game loads.
  const auto run = runExecutable(QUORVANE_FONT_EXE, {"compile", d + "/good.bdf", d + "/FONTS/T.FNT"});
  // The compiler does not create missing folders, so the same command has to fail first and
  // succeed once the folder is there.
  ASSERT_NE(run.status, 0);  // the folder FONTS does not exist yet
  std::filesystem::create_directory(dir.path() / "FONTS");
  const auto good = runExecutable(QUORVANE_FONT_EXE, {"compile", d + "/good.bdf", d + "/FONTS/T.FNT"});
  // The default codes, 32 to 126, leave out the newline glyph, so 3 of the 4 glyphs are written:
  // 32, 76 and 105.
  ASSERT_EQ(good.status, 0);
  // It says what it wrote.
  EXPECT_EQ(good.out, "quorvane-font: wrote " + d + "/FONTS/T.FNT: 3 glyphs (codes 32-105), 4 pixels high\n");
  UseDataDir use(dir.path());
  // The game's path has a backslash and a lower-case name, while the file on disk is FONTS/T.FNT;
  // the loader must find it all the same.
  ASSERT_EQ(loadfont("FONTS\\t.fnt"), 0);
  EXPECT_EQ(getfontysize(), 4u);
  EXPECT_EQ(FONTDATA['i'].xsize, 2);
  deinitfont();
}

// Checks the font that ships in the source data, through the game's loader and its global FONTDATA
// table, so it also guards against an edit to the font that the loader would take but the game's
// text would show wrongly.
TEST(FontTool, OurFontLoadsAndHoldsPrintableAsciiOnly) {
  UseDataDir use(QUORVANE_SOURCE_DATA_DIR);
  ASSERT_EQ(loadfont("FONTS\\basic9.fnt"), 0);
  EXPECT_EQ(getfontysize(), 9u);
  for (int c = 0; c < 256; ++c) {
    const bool printable = c >= 32 && c <= 126;
    EXPECT_EQ(FONTDATA[c].data != nullptr, printable) << c;  // no glyph for CR, LF or Ctrl-Z
    // The printable test in the condition keeps the loop away from codes that should have no data.
    // Each glyph has xsize times 9 pixels, 9 being the height checked above, and each must be
    // background 0 or ink 15, the compiler's default colours.
    for (unsigned i = 0; printable && i < FONTDATA[c].xsize * 9u; ++i)
      ASSERT_TRUE(FONTDATA[c].data[i] == 0 || FONTDATA[c].data[i] == 15) << c;
  }
  // Proportional: narrow letters are narrower than wide ones.
  EXPECT_LT(FONTDATA['i'].xsize, FONTDATA['m'].xsize);
  EXPECT_EQ(FONTDATA[' '].xsize, 3);
  deinitfont();
}
