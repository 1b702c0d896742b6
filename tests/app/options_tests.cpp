// The command line: one table of options gives the parser, --help and the rules every option
// keeps (a value never taken from the next option, an option given once, values quoted in
// messages), and README.md and the manual page describe the same options with the same values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "SOURCE/program.h"
#include "app/options.h"
#include "error/quote.h"
#include "support.h"

using testing_support::TempDir;

namespace {

// The error `args` are refused with, or "" when they parse.
std::string refusal(const std::vector<std::string>& args) {
  const auto parsed = pc::parseCommandLine(args);
  return parsed.action == pc::ParsedCommandLine::Action::Error ? parsed.error : "";
}

}  // namespace

TEST(Options, ValuesComeSeparateOrAfterAnEqualsSign) {
  const auto parsed = pc::parseCommandLine({"--data=dir one", "--gif", "x.gif", "--headless"});
  ASSERT_EQ(parsed.action, pc::ParsedCommandLine::Action::Run);
  EXPECT_EQ(parsed.options.dataDir, std::filesystem::path("dir one"));
  EXPECT_EQ(parsed.options.recordings.at("--gif"), std::filesystem::path("x.gif"));
  EXPECT_EQ(parsed.options.backend, "headless");
}

TEST(Options, TheVideosSizeAndItsErrors) {
  const auto parsed = pc::parseCommandLine({"--video", "o.mp4", "--video-size=1280x720"});
  ASSERT_EQ(parsed.action, pc::ParsedCommandLine::Action::Run) << parsed.error;
  EXPECT_EQ(parsed.options.recordings.at("--video"), std::filesystem::path("o.mp4"));
  EXPECT_EQ(parsed.options.videoSize, (std::array<int, 2>{1280, 720}));
  EXPECT_EQ(pc::parseCommandLine({"--video", "o.mp4"}).options.videoSize, (std::array<int, 2>{640, 480}));
  EXPECT_EQ(pc::parseVideoSize("16x4096"), (std::array<int, 2>{16, 4096}));
  const std::string needs = "option --video-size needs WIDTHxHEIGHT, even, from 16x16 to 4096x4096, not '";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--video-size", "641x480"}, needs + "641x480'"},  // odd: no 4:2:0 colour for it
      {{"--video-size", "14x480"}, needs + "14x480'"},   {{"--video-size", "4098x480"}, needs + "4098x480'"},
      {{"--video-size", "640x"}, needs + "640x'"},       {{"--video-size", "+640x480"}, needs + "+640x480'"},
      {{"--video-size", "640X480"}, needs + "640X480'"}, {{"--video-size"}, "option --video-size needs WIDTHxHEIGHT"},
      {{"--video"}, "option --video needs a file"},
  };
  for (const auto& c : cases) {
    const auto bad = pc::parseCommandLine(c.args);
    EXPECT_EQ(bad.action, pc::ParsedCommandLine::Action::Error) << testing::PrintToString(c.args);
    EXPECT_EQ(bad.error, c.error) << testing::PrintToString(c.args);
  }
}

TEST(Options, TheWindowsOptionsAndTheirErrors) {
  const auto window = pc::parseCommandLine({"--fullscreen", "--window=1024x768", "--scaling", "integer"});
  ASSERT_EQ(window.action, pc::ParsedCommandLine::Action::Run) << window.error;
  EXPECT_EQ(window.options.window.fullscreen, true);
  EXPECT_EQ(window.options.window.window, (pc::WindowSize{1024, 768}));
  EXPECT_EQ(window.options.window.scaling, pc::Scaling::Integer);
  const auto scale = pc::parseCommandLine({"--scale", "3"});
  EXPECT_EQ(scale.options.window.scale, 3);
  EXPECT_EQ(scale.options.window.fullscreen, std::nullopt);  // the settings file's, if any

  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--window", "960"}, "option --window needs WIDTHxHEIGHT, from 160x120 to 16384x16384, not '960'"},
      {{"--window=100x100"}, "option --window needs WIDTHxHEIGHT, from 160x120 to 16384x16384, not '100x100'"},
      {{"--window"}, "option --window needs WIDTHxHEIGHT"},
      {{"--scale", "0"}, "option --scale needs a whole number from 1 to 16, not '0'"},
      {{"--scale="}, "option --scale needs a whole number from 1 to 16, not ''"},
      {{"--scaling", "smooth"}, "option --scaling takes sharp, nearest, integer or crt, not 'smooth'"},
      {{"--scaling"}, "option --scaling needs a way of scaling"},
      {{"--window", "800x600", "--scale", "2"}, "options --window and --scale cannot be used together"},
      {{"--scale", "2", "--window", "800x600"}, "options --window and --scale cannot be used together"},
  };
  for (const auto& c : cases) {
    const auto parsed = pc::parseCommandLine(c.args);
    EXPECT_EQ(parsed.action, pc::ParsedCommandLine::Action::Error) << testing::PrintToString(c.args);
    EXPECT_EQ(parsed.error, c.error) << testing::PrintToString(c.args);
  }
}

// A value that begins with "--" is taken only after '=': an option missing its value is refused
// with what it needs, whatever follows it, and never swallows the next option.
TEST(Options, AMissingValueNeverTakesTheNextOption) {
  std::size_t withValues = 0;
  for (const pc::OptionEntry& entry : pc::optionTable()) {
    if (entry.value.empty()) continue;
    ++withValues;
    const std::string name(entry.name), needs = "option " + name + " needs " + std::string(entry.what);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {name}, {name, "--headless"}, {name, "--from=title"}, {"--fullscreen", name}})
      EXPECT_EQ(refusal(args), needs) << testing::PrintToString(args);
  }
  EXPECT_GE(withValues, 8u);  // --backend, --data, the three recorders, --from and the window's
  const auto odd = pc::parseCommandLine({"--data=--odd", "--gif=--odd.gif", "--from", "-"});
  ASSERT_EQ(odd.action, pc::ParsedCommandLine::Action::Run) << odd.error;
  EXPECT_EQ(odd.options.dataDir, std::filesystem::path("--odd"));
  EXPECT_EQ(odd.options.recordings.at("--gif"), std::filesystem::path("--odd.gif"));
  EXPECT_EQ(odd.options.fromScene, "-");

  // The whole program: refused before anything plays, and nothing named "--headless" written.
  TempDir dir;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--frames", "--headless", "--from", "title"}, {"--gif", "--headless"}}) {
    const auto run = testing_support::runProgram(args, dir.path());
    EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "quorvane: option " + args[0] + " needs " + (args[0] == "--frames" ? "a folder" : "a file"));
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// An option with a value is given once, and one setting by one option; a flag may be repeated,
// as it says the same again.
TEST(Options, ARepeatedOptionIsRefusedByName) {
  const struct {
    std::vector<std::string> args;
    std::string error;  // "" when they parse
  } cases[] = {
      {{"--video", "a.mp4", "--video", "b.webm"}, "option --video given twice"},
      {{"--gif", "a.gif", "--gif=a.gif"}, "option --gif given twice"},
      {{"--scaling", "crt", "--fullscreen", "--scaling=sharp"}, "option --scaling given twice"},
      {{"--data", "a", "--data", "b"}, "option --data given twice"},
      {{"--from", "title", "--from", "title"}, "option --from given twice"},
      {{"--headless", "--backend", "headless"}, "options --backend and --headless cannot be used together"},
      {{"--backend=window", "--headless"}, "options --backend and --headless cannot be used together"},
      {{"--headless", "--headless"}, ""},
      {{"--fullscreen", "--fullscreen"}, ""},
      {{"--gif", "a.gif", "--video", "a.mp4", "--frames", "f"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.error) << testing::PrintToString(c.args);
}

// --video-size has nothing to size without --video: refused, so that a run that was meant to
// record does not end with nothing and status 0.
TEST(Options, TheVideosSizeNeedsAVideo) {
  const std::string refused = "option --video-size does nothing without --video";
  EXPECT_EQ(refusal({"--video-size", "1280x720"}), refused);
  EXPECT_EQ(refusal({"--gif", "a.gif", "--video-size=1280x720"}), refused);
  EXPECT_EQ(refusal({"--video-size", "1280x720", "--video", "a.mp4"}), "");
  const auto run = testing_support::runProgram({"--headless", "--video-size", "1280x720"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quorvane: " + refused + "\nTry 'quorvane --help'.\n");
}

// With --fullscreen and a window's size, fullscreen wins and the size is the window's when
// fullscreen is left: the run says so.
TEST(Options, FullscreenWithAWindowsSizeSaysWhichWins) {
  const struct {
    std::vector<std::string> args;
    std::string note;
  } cases[] = {
      {{"--fullscreen", "--window", "800x600"},
       "--fullscreen wins over --window: the window opens fullscreen, and at 800x600 when fullscreen is left"},
      {{"--scale=2", "--fullscreen"},
       "--fullscreen wins over --scale: the window opens fullscreen, and at 640x480 when fullscreen is left"},
      {{"--fullscreen"}, ""},
      {{"--window", "800x600", "--scaling", "crt"}, ""},
  };
  for (const auto& c : cases) {
    const auto parsed = pc::parseCommandLine(c.args);
    ASSERT_EQ(parsed.action, pc::ParsedCommandLine::Action::Run) << parsed.error;
    EXPECT_EQ(pc::whichWindowWins(parsed.options.window), c.note) << testing::PrintToString(c.args);
  }
}

// A backend without a window says that the window's options given do nothing there (they were
// passed over in silence); a run without them says nothing.
TEST(Options, WindowOptionsWithAHeadlessRunAreSaidToDoNothing) {
  const struct {
    std::vector<std::string> args;
    std::string note;
  } cases[] = {
      {{"--headless", "--fullscreen"}, "--fullscreen does nothing with the headless backend: it opens no window"},
      {{"--scaling", "crt", "--backend", "headless", "--scale", "2"},
       "--scale and --scaling do nothing with the headless backend: it opens no window"},
      {{"--headless", "--window", "800x600", "--fullscreen", "--scaling=integer"},
       "--fullscreen, --window and --scaling do nothing with the headless backend: it opens no window"},
      {{"--headless"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto run = testing_support::runProgram(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.note.empty() ? "" : "quorvane: " + c.note + "\n");
  }
}

// A value a message repeats is quoted (its control characters as \xHH) and cut after
// kEchoLimit characters, so that neither codes nor a page of it reach the terminal.
TEST(Options, ValuesInMessagesAreQuotedAndCut) {
  const std::string nines(100, '9'), cut = "'" + std::string(pc::kEchoLimit, '9') + "'...";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus\x1b[2J"}, "unknown option '--bogus\\x1b[2J'"},
      {{"stray\n"}, "unexpected argument 'stray\\x0a' (the opening takes none)"},
      {{"--" + nines}, "unknown option '--" + std::string(pc::kEchoLimit - 2, '9') + "'..."},
      {{"--scale", nines}, "option --scale needs a whole number from 1 to 16, not " + cut},
      {{"--video-size", "64\ax48"},
       "option --video-size needs WIDTHxHEIGHT, even, from 16x16 to 4096x4096, not '64\\x07x48'"},
      {{"--window", nines}, "option --window needs WIDTHxHEIGHT, from 160x120 to 16384x16384, not " + cut},
      {{"--scaling=\x9b"
        "2J"},
       "option --scaling takes sharp, nearest, integer or crt, not '\\x9b2J'"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.error) << testing::PrintToString(c.args);

  pc::Options from;
  from.fromScene = "title\x1b]0;x\a";
  try {
    pc::runEntry(quorvaneProgram(), from);
    ADD_FAILURE() << "an unknown scene was taken";
  } catch (const pc::Error& e) {
    EXPECT_EQ(std::string(e.what()), "option --from needs crawl or title, not 'title\\x1b]0;x\\x07'");
  }

  // A backend named by the environment, as large as it may be: one short line.
  const std::string huge(100000, '\x01');
  const auto run = testing_support::runExecutable(
      "/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QUORVANE_BACKEND=" + huge, QUORVANE_EXE});
  EXPECT_EQ(run.status, 2);
  std::string expected = "quorvane: unknown backend '";
  for (std::size_t i = 0; i < pc::kEchoLimit; ++i) expected += "\\x01";
  EXPECT_EQ(run.err.substr(0, expected.size() + 6), expected + "'...; ") << run.err.substr(0, 400);
  EXPECT_LT(run.err.size(), 500u);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

// The limit counts characters: a UTF-8 character is one and is never split, an escaped byte one,
// and a text of exactly the limit is not cut.
TEST(Options, QuotingTheLimitCountsCharactersAndNeverSplitsOne) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string quoted;
  } cases[] = {
      {"abc", 3, "'abc'"},
      {"abcd", 3, "'abc'..."},
      {"", 0, "''"},
      {"a", 0, "''..."},
      {"\xc3\xa9\xe2\x82\xac!", 2, "'\xc3\xa9\xe2\x82\xac'..."},
      {"\x01\x02", 1, "'\\x01'..."},
      {"\xc3(\\", 9, "'\\xc3(\\x5c'"},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::quoted(c.text, c.limit), c.quoted) << c.text;
}

namespace {

std::string readSource(const std::string& relative) {
  std::ifstream in(std::filesystem::path(QUORVANE_SOURCE_DIR) / relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of `text` from the first that starts with `from` up to the next that starts with
// `to` (neither included).
std::vector<std::string> section(const std::string& text, const std::string& from, const std::string& to) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (inside && line.starts_with(to)) break;
    if (inside) lines.push_back(line);
    if (line.starts_with(from)) inside = true;
  }
  return lines;
}

std::string withoutSpaces(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\t'; });
  return text;
}

// Whether `word` is in `text` as a word of its own.
bool hasWord(const std::string& text, const std::string& word) {
  const auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    if ((at == 0 || !letter(text[at - 1])) && (at + word.size() == text.size() || !letter(text[at + word.size()])))
      return true;
  return false;
}

// An option as documented: its name and value as one word ("--windowWxH"), and its text.
using Documented = std::map<std::string, std::string>;

// The help's options: each head ("  --NAME VALUE", the value's name starting in capitals) to
// its lines.
Documented helpOptions(const std::string& help) {
  Documented options;
  std::string current;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("  --")) {
      const std::size_t end = std::min(line.find(' ', 2), line.size());
      current = line.substr(2, end - 2);
      if (end + 1 < line.size() && std::isupper(static_cast<unsigned char>(line[end + 1])))
        current += line.substr(end + 1, line.find(' ', end + 1) - end - 1);
      options[current] = line;
    } else if (line.starts_with(std::string(17, ' ')) && !current.empty()) {
      options[current] += "\n" + line;
    } else {
      current.clear();
    }
  }
  return options;
}

// README.md's table of options: each option of a row's first cell (as `--name VALUE`) to the row.
Documented readmeOptions() {
  Documented options;
  for (const std::string& row : section(readSource("README.md"), "| option | what it does |", "###")) {
    if (row.starts_with("|---")) continue;
    if (!row.starts_with("| `")) break;
    const std::string cell = row.substr(0, row.find(" |", 2));
    for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
      const std::size_t close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string code = cell.substr(open + 1, close - open - 1);
      if (code.starts_with("--")) options[withoutSpaces(code)] = row;
      open = close;
    }
  }
  return options;
}

// A manual page's line without its markup: no request, no quotes, "\-" as "-", no spaces.
std::string plainTag(std::string line) {
  for (const std::string_view request : {".BI ", ".BR ", ".B "})
    if (line.starts_with(request)) line.erase(0, request.size());
  std::erase(line, '"');
  for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) line.erase(at, 1);
  return withoutSpaces(line);
}

// The manual page's options: each .TP's tag, without the markup, to its paragraph.
Documented manualOptions() {
  Documented options;
  std::string tag, text;
  const auto keep = [&] {
    if (!tag.empty()) options[tag] = text;
  };
  const std::vector<std::string> lines = section(readSource("packaging/quorvane.6"), ".SH OPTIONS", ".SH ");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == ".TP" && i + 1 < lines.size()) {
      keep();
      tag = plainTag(lines[++i]);
      text.clear();
    } else {
      text += lines[i] + "\n";
    }
  }
  keep();
  return options;
}

// Whether the manual page's text sets `choice` in bold, on a line of its own or in the text.
bool manualNames(const std::string& text, const std::string& choice) {
  if (text.find("\\fB" + choice + "\\fR") != std::string::npos) return true;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    for (const std::string_view request : {".B ", ".BR "}) {
      const std::string bold = std::string(request) + choice;
      if (line == bold || line.starts_with(bold + " ")) return true;
    }
  return false;
}

}  // namespace

// Every option of --help, the recorders' among them, is in README.md's table and in the manual
// page, with the same value, and the same choices for a value of a few names (the backends, the
// ways of scaling, the program's scenes); neither describes an option --help does not have.
TEST(Options, EveryOptionOfTheHelpIsInTheReadmeAndTheManualPage) {
  const pc::Program& program = quorvaneProgram();
  std::map<std::string, std::vector<std::string>> choices;
  for (const pc::OptionEntry& entry : pc::optionTable()) {
    std::vector<std::string>& names = choices[std::string(entry.name) + std::string(entry.value)];
    if (entry.choices) names = entry.choices();
    if (entry.needsScenes)
      for (const pc::Scene& scene : program.scenes) names.push_back(scene.name);
  }
  const std::string help = pc::helpText(program);
  const Documented helped = helpOptions(help);
  ASSERT_GE(helped.size(), 14u) << help;
  ASSERT_TRUE(helped.contains("--videoFILE") && helped.contains("--gifFILE") && helped.contains("--framesDIR"));

  const Documented readme = readmeOptions(), manual = manualOptions();
  for (const auto& [option, lines] : helped) {
    ASSERT_TRUE(choices.contains(option)) << option;
    if (!readme.contains(option) || !manual.contains(option)) {
      ADD_FAILURE() << option << " is not in " << (readme.contains(option) ? "quorvane.6" : "README.md's table");
      continue;
    }
    for (const std::string& choice : choices.at(option)) {
      EXPECT_TRUE(hasWord(lines, choice)) << option << "'s help leaves out " << choice;
      EXPECT_NE(readme.at(option).find("`" + choice + "`"), std::string::npos)
          << option << "'s row of README.md leaves out " << choice << ": " << readme.at(option);
      EXPECT_TRUE(manualNames(manual.at(option), choice)) << option << " in quorvane.6 leaves out " << choice;
    }
  }
  for (const auto& [option, row] : readme) EXPECT_TRUE(helped.contains(option)) << "README.md has " << option;
  for (const auto& [option, text] : manual) EXPECT_TRUE(helped.contains(option)) << "quorvane.6 has " << option;
}
