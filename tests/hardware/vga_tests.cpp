// The palette DAC behind its ports, Input Status 1, and the BIOS mode set.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "h/video.h"
#include "support.h"

using testing_support::freshMachine;

// Starts at entry 254 so that nine component writes cross the end of the table. Comparing with a
// copy of the palette taken beforehand shows that nothing else changed.
TEST(Vga, DacWritesAdvanceTheIndexAfterEachThirdComponentAndKeepSixBits) {
  pc::Machine& m = freshMachine();
  const pc::Palette before = m.dac().entries();
  const testing_support::DacWrites writesBefore = testing_support::DacWrites::now();
  outp(0x3C8, 254);
  // Two values exceed six bits: 0x40 | 4 is 68 and must be stored as 4, and 0xFF must be stored as
  // 63.
  const unsigned char values[] = {1, 2, 3, 0x40 | 4, 0xFF, 6, 7, 8, 9};
  for (unsigned char v : values) outp(0x3C9, v);
  EXPECT_EQ(m.dac().entries()[254], (pc::Rgb6{1, 2, 3}));
  EXPECT_EQ(m.dac().entries()[255], (pc::Rgb6{4, 63, 6}));
  EXPECT_EQ(m.dac().entries()[0], (pc::Rgb6{7, 8, 9}));  // the index wraps from 255 to 0
  // Three entries stored, no other: the index has moved three on, the rest are as they were.
  EXPECT_EQ(m.dac().writeIndex(), 1);
  // Entries 254, 255 and 0 were written, so the untouched ones are 1 to 253.
  for (std::size_t i = 1; i < 254; ++i) ASSERT_EQ(m.dac().entries()[i], before[i]) << i;
  EXPECT_EQ(testing_support::DacWrites::now().since(writesBefore).all, 3u);
}

// Two components alone must leave the entry as it was, both before and after the index is set
// again.
TEST(Vga, DacAnEntryIsStoredOnlyAfterItsThirdComponent) {
  pc::Machine& m = freshMachine();
  const pc::Rgb6 before = m.dac().entries()[10];
  outp(0x3C8, 10);
  outp(0x3C9, 33);
  outp(0x3C9, 34);
  EXPECT_EQ(m.dac().entries()[10], before);
  outp(0x3C8, 11);  // a new index starts a new entry; the half-written one is dropped
  outp(0x3C9, 1);
  outp(0x3C9, 2);
  outp(0x3C9, 3);
  EXPECT_EQ(m.dac().entries()[10], before);
  EXPECT_EQ(m.dac().entries()[11], (pc::Rgb6{1, 2, 3}));
}

TEST(Vga, DacReadsAfterTheReadIndexAdvanceLikewise) {
  freshMachine();
  setpal(100, 10, 20, 30);
  setpal(101, 40, 50, 60);
  outp(0x3C7, 100);
  // Reading this port gives the DAC's state, not the index just written; 3 means it is set for
  // reading.
  EXPECT_EQ(inp(0x3C7), 0x03);
  unsigned char got[6];
  for (auto& v : got) v = inp(0x3C9);
  EXPECT_EQ(std::vector<unsigned char>(got, got + 6), (std::vector<unsigned char>{10, 20, 30, 40, 50, 60}));
}

TEST(Vga, InputStatusEachWaitReturnsAtTheStartOfOneNewRetrace) {
  pc::Machine& m = freshMachine();
  EXPECT_EQ(inp(0x3DA) & 0x08, 0);  // the display period at power-on
  waitretrace();
  EXPECT_EQ(m.counters().retraces, 1u);
  EXPECT_EQ(inp(0x3DA) & 0x08, 0x08);  // still in the retrace it returned at
  // The first of these waits begins inside a retrace. If a wait accepted the current retrace, the
  // count would stay at 1 instead of reaching 10.
  for (int i = 0; i < 9; ++i) waitretrace();
  EXPECT_EQ(m.counters().retraces, 10u);
  EXPECT_EQ(m.retraceNumber(), 10u);
}

TEST(Vga, ModeSetGraphicsModeClearsTheWholeWindowAndLoadsItsPalette) {
  pc::Machine& m = freshMachine();
  auto* frame = static_cast<unsigned char*>(dosptr(0xA0000));
  // A nonzero fill makes the clearing visible, and it covers all 65536 bytes, beyond the 64000
  // that a 320x200 screen shows.
  std::fill(frame, frame + 65536, 0x5A);
  // Changes one entry so that the palette comparison below passes only if the mode set reloads it.
  setpal(3, 1, 1, 1);
  setvideomode(0x13);
  EXPECT_EQ(m.mode(), 0x13);
  EXPECT_TRUE(std::all_of(frame, frame + 65536, [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(m.dac().entries(), pc::defaultPalette13h());
  EXPECT_EQ(m.counters().modeSets, 1u);
}

TEST(Vga, ModeSetTextModeClearsTheScreenToGreyOnBlack) {
  pc::Machine& m = freshMachine();
  // With no line end after "world" the cursor stands at column 5 of row 1, so finding it at 0, 0
  // shows that the mode set moved it.
  dosprintf("hello\nworld");
  setpal(7, 0, 0, 0);
  setvideomode(0x03);
  EXPECT_EQ(m.text().character(0, 0), ' ');
  EXPECT_EQ(m.text().attribute(0, 1), 0x07);
  EXPECT_EQ(m.text().cursorColumn(), 0);
  EXPECT_EQ(m.text().cursorRow(), 0);
  EXPECT_EQ(m.dac().entries(), pc::defaultPalette03h());
}

// Every entry against the BIOS's table, tests/data/palette13h.txt.
TEST(Vga, DefaultPaletteMode13hHoldsTheBiosColours) {
  const pc::Palette& p = pc::defaultPalette13h();
  std::ifstream table(QUORVANE_TEST_DATA_DIR "/palette13h.txt");
  ASSERT_TRUE(table) << "cannot read " QUORVANE_TEST_DATA_DIR "/palette13h.txt";
  // Counts the rows read and is also the index the next row must carry, so a gap, a repeat or a
  // swap stops the test there.
  int entries = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int index = -1, r = -1, g = -1, b = -1;
    ASSERT_TRUE(fields >> index >> r >> g >> b) << line;
    ASSERT_EQ(index, entries) << "the table is out of order at: " << line;
    EXPECT_EQ(p[static_cast<std::size_t>(index)],
              (pc::Rgb6{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)}))
        << "entry " << index;
    ++entries;
  }
  // Catches a table that ends early, which the checks on each row would let pass.
  EXPECT_EQ(entries, 256);
}

// Bits 0 to 2 of an index give blue, green and red at 42, and bits 3 to 5 add 21 to the same
// colours. So 0x14 (bits 4 and 2) is red 42 with green 21, and 0x3F reaches 63 in all three.
TEST(Vga, DefaultPaletteTextModeMapsSixteenColoursIntoTheEgaLayout) {
  const pc::Palette& p = pc::defaultPalette03h();
  EXPECT_EQ(p[0x01], (pc::Rgb6{0, 0, 42}));
  EXPECT_EQ(p[0x07], (pc::Rgb6{42, 42, 42}));
  EXPECT_EQ(p[0x14], (pc::Rgb6{42, 21, 0}));  // brown
  EXPECT_EQ(p[0x38], (pc::Rgb6{21, 21, 21}));
  EXPECT_EQ(p[0x3F], (pc::Rgb6{63, 63, 63}));
  EXPECT_EQ(p[0x20], (pc::Rgb6{21, 0, 0}));  // bit 5 alone: red at one third
  EXPECT_EQ(p[64], (pc::Rgb6{0, 0, 0}));
  const auto& map = pc::defaultTextColourMap();
  // Colour 6 goes to the brown at 0x14, not to entry 6, while colour 7 keeps its own number.
  EXPECT_EQ(map[6], 0x14);
  EXPECT_EQ(map[7], 0x07);
  EXPECT_EQ(map[15], 0x3F);
}

// Checks both ends of the graphics window: 0xAFFFF is its last byte, and 0xB0000, one past it,
// must give null.
TEST(Vga, MemoryOnlyTheVideoWindowsAreMapped) {
  freshMachine();
  EXPECT_NE(dosptr(0xA0000), nullptr);
  EXPECT_NE(dosptr(0xAFFFF), nullptr);
  EXPECT_EQ(dosptr(0xB0000), nullptr);
  EXPECT_NE(dosptr(0xB8000), nullptr);
  EXPECT_EQ(dosptr(0x0), nullptr);
  EXPECT_EQ(static_cast<char*>(dosptr(0xA0000)), VIDEO);
}
