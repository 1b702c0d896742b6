// The text console and the keyboard buffer.
#include <gtest/gtest.h>

#include "dos/dos.h"
#include "hardware/keyboard.h"
#include "hardware/textconsole.h"
#include "support.h"

namespace {
std::string rowText(const pc::TextConsole& c, int row) {
  std::string s;
  for (int col = 0; col < pc::kTextColumns; ++col) s += static_cast<char>(c.character(col, row));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}
}  // namespace

TEST(TextConsole, LineEndsTabsBackspaceAndWrapping) {
  std::vector<std::uint8_t> memory(0x8000);
  pc::TextConsole c(memory);
  c.clear();
  c.write("ab\tc\nxy\bz\n");
  EXPECT_EQ(rowText(c, 0), "ab      c");
  EXPECT_EQ(rowText(c, 1), "xz");
  EXPECT_EQ(c.cursorRow(), 2);
  EXPECT_EQ(c.cursorColumn(), 0);
  c.write(std::string(81, 'w'));
  EXPECT_EQ(rowText(c, 2), std::string(80, 'w'));
  EXPECT_EQ(rowText(c, 3), "w");
}

TEST(TextConsole, ScrollsUpAtTheBottom) {
  std::vector<std::uint8_t> memory(0x8000);
  pc::TextConsole c(memory);
  c.clear();
  for (int i = 0; i < 26; ++i) c.write("line " + std::to_string(i) + "\n");
  EXPECT_EQ(rowText(c, 0), "line 2");
  EXPECT_EQ(rowText(c, 23), "line 25");
  EXPECT_EQ(rowText(c, 24), "");
  EXPECT_EQ(c.cursorRow(), 24);
  EXPECT_EQ(c.attribute(0, 24), 0x07);
}

TEST(TextConsole, KeyboardBufferHoldsFifteenKeysInOrderAndDropsTheRest) {
  pc::KeyboardBuffer keys;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(keys.push(static_cast<std::uint16_t>(i + 1)), i < 15);
  EXPECT_EQ(keys.size(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(keys.pop(), i + 1);
  EXPECT_FALSE(keys.pop().has_value());
}

TEST(TextConsole, GetchReadsAnEarlierKeyAndSplitsExtendedKeys) {
  pc::Machine& m = testing_support::freshMachine();
  m.pressKey(0x1E61);  // 'a'
  m.pressKey(0x4800);  // cursor up: 0, then its scan code
  m.pressKey(0x48E0);  // the grey cursor up of an enhanced keyboard (E0h): the same two reads
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 0x48);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 0x48);
  EXPECT_EQ(m.counters().keyWaits, 0u);
  EXPECT_EQ(getch(), 0x0D);  // headless: an empty buffer is answered with Enter
  EXPECT_EQ(m.counters().keyWaits, 1u);
}

namespace {
// A backend that writes down the key waits it is told of and the keys it is asked for, and gives
// a key only at the second asking (as a window does when Shift alone came first).
class KeyWaitLog : public pc::Backend {
 public:
  explicit KeyWaitLog(std::string& log) : log_(log) {}
  std::uint64_t waitForRetrace(pc::Machine&, std::uint64_t retrace, bool) override { return retrace; }
  void present(const pc::Machine&, bool) override {}
  void keyWaitBegins(pc::Machine& machine) override {
    log_ += "begins" + std::to_string(machine.counters().keyWaits) + " ";
  }
  void waitForKey(pc::Machine& machine) override {
    log_ += "wait ";
    if (++asked_ % 2 == 0) machine.pressKey(pc::kEnterKey);
  }

 private:
  std::string& log_;
  int asked_ = 0;
};
}  // namespace

// The backend hears of each key wait once, as it begins, however often it is asked for the key;
// a key already in the buffer is no wait.
TEST(TextConsole, GetchTheBackendIsToldOfEachKeyWaitOnceBeforeItIsAskedForTheKey) {
  std::string log;
  pc::Machine& m = pc::Machine::get();
  m.powerOn(std::make_unique<KeyWaitLog>(log));
  EXPECT_EQ(getch(), 0x0D);
  m.pressKey(0x1E61);
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 0x0D);
  EXPECT_EQ(log, "begins1 wait wait begins2 wait wait ");
  testing_support::freshMachine();
}

TEST(TextConsole, ConsoleOutputReachesTheTextScreen) {
  pc::Machine& m = testing_support::freshMachine();
  dosprintf("%s %d\n", "value", 42);
  EXPECT_EQ(rowText(m.text(), 0), "value 42");
  EXPECT_EQ(m.text().cursorRow(), 1);
}
