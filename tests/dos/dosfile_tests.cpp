// DOS file names in the data directory, and DOS text reading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "SOURCE/program.h"
#include "dos/datadir.h"
#include "dos/dos.h"
#include "error/release.h"
#include "support.h"

using testing_support::runProgram;
using testing_support::TempDir;
using testing_support::UseDataDir;

namespace {

using File = std::unique_ptr<std::FILE, pc::Release<[](std::FILE* f) { std::fclose(f); }>>;

File open(const char* name, const char* mode) { return File(dosfopen(name, mode)); }

std::string readAll(std::FILE* f) {
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

}  // namespace

TEST(DosFile, DosNamesMatchComponentsWithoutRegardToCase) {
  TempDir dir;
  dir.write("Fonts/Basic9.FNT", "font");
  dir.write("misc/stryline", "exact");
  dir.write("misc/STRYLINE", "upper");
  dir.write("misc/sub/Deep.txt", "deep");
  UseDataDir use(dir.path());

  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"FONTS\\basic9.fnt", "font"},     {"fonts\\BASIC9.fnt", "font"},
      {"misc\\stryline", "exact"},                                       // an exact match wins over the others
      {"misc\\STRYLINE", "upper"},       {"misc\\Stryline", "upper"},    // else the first in name order
      {"MISC\\SUB\\deep.TXT", "deep"},   {"misc/sub/deep.txt", "deep"},  // DOS takes slashes too
      {".\\misc\\.\\stryline", "exact"},
  };
  for (const auto& c : cases) {
    File f = open(c.name, "rb");
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(readAll(f.get()), c.content) << c.name;
  }
}

TEST(DosFile, DosNamesNothingOutsideTheDataDirectoryAndOnlyRegularFiles) {
  TempDir outside;
  outside.write("secret", "no");
  TempDir dir;
  dir.write("misc/story", "yes");
  dir.write("misc/sub/file", "x");
  const auto root = dir.path();
  std::filesystem::create_symlink(outside.path() / "secret", root / "misc/escape");
  std::filesystem::create_symlink(outside.path(), root / "misc/outdir");
  std::filesystem::create_symlink(root / "misc/story", root / "misc/inside");
  std::filesystem::create_symlink("loop2", root / "misc/loop1");
  std::filesystem::create_symlink("loop1", root / "misc/loop2");
  std::filesystem::create_symlink("nothing", root / "misc/dangling");
  ASSERT_EQ(mkfifo((root / "misc/fifo").c_str(), 0600), 0);
  UseDataDir use(root);

  const std::string refused[] = {
      "",
      "\\misc\\story",
      "/misc/story",
      (root / "misc/story").string(),
      "C:\\misc\\story",
      "C:misc\\story",
      "misc\\..\\misc\\story",
      "..\\secret",
      "misc\\sub\\..\\..\\misc\\story",
      "misc\\\\story",
      "misc\\story\\",
      "misc",
      "misc\\sub",
      "misc\\nothing",
      "nothing\\story",
      "misc\\story\\more",
      "misc\\escape",
      "misc\\outdir\\secret",
      "misc\\loop1",
      "misc\\dangling",
      "misc\\fifo",
  };
  for (const std::string& name : refused) {
    errno = 0;
    EXPECT_EQ(open(name.c_str(), "rb"), nullptr) << name;
    EXPECT_NE(errno, 0) << name;
  }
  File inside = open("misc\\inside", "rb");  // a link that stays inside is followed
  ASSERT_TRUE(inside);
  EXPECT_EQ(readAll(inside.get()), "yes");
}

TEST(DosFile, DosNamesTheDataFilesAreOnlyRead) {
  TempDir dir;
  dir.write("misc/story", "yes");
  UseDataDir use(dir.path());
  for (const char* mode : {"w", "wb", "a", "r+", "rb+", "", "x"}) EXPECT_EQ(open("misc\\story", mode), nullptr) << mode;
  for (const char* mode : {"r", "rt", "rb"}) EXPECT_TRUE(open("misc\\story", mode)) << mode;
  EXPECT_EQ(readAll(open("misc\\story", "rb").get()), "yes");
}

TEST(DosFile, DosTextDropsCarriageReturnsAndEndsAtCtrlZ) {
  TempDir dir;
  dir.write("a",
            "one\r\ntwo\rthree\n\r\n\x1A"
            "after\n");
  dir.write("plain", "no end");
  UseDataDir use(dir.path());

  File text = open("a", "rt");
  ASSERT_TRUE(text);
  char line[80];
  ASSERT_NE(std::fgets(line, sizeof line, text.get()), nullptr);
  EXPECT_STREQ(line, "one\n");  // CR LF reads as one line feed
  ASSERT_NE(std::fgets(line, sizeof line, text.get()), nullptr);
  EXPECT_STREQ(line, "twothree\n");  // a lone CR is dropped too
  ASSERT_NE(std::fgets(line, sizeof line, text.get()), nullptr);
  EXPECT_STREQ(line, "\n");
  EXPECT_FALSE(std::feof(text.get()));
  EXPECT_EQ(std::fgets(line, sizeof line, text.get()), nullptr);  // 1Ah is the end
  EXPECT_TRUE(std::feof(text.get()));
  EXPECT_FALSE(std::ferror(text.get()));
  EXPECT_EQ(std::fgetc(text.get()), EOF);

  EXPECT_EQ(readAll(open("a", "r").get()), "one\ntwothree\n\n");  // "r" is text, as on DOS
  EXPECT_EQ(readAll(open("a", "rb").get()),
            "one\r\ntwo\rthree\n\r\n\x1A"
            "after\n");

  File plain = open("plain", "rt");
  ASSERT_NE(std::fgets(line, sizeof line, plain.get()), nullptr);
  EXPECT_STREQ(line, "no end");
  EXPECT_TRUE(std::feof(plain.get()));  // the read that met the end set the indicator
}

TEST(DosFile, DosTextReadsFilesLargerThanTheStreamBuffer) {
  std::string raw, expected;
  for (int i = 0; i < 20000; ++i) {
    raw += "line " + std::to_string(i) + "\r\n";
    expected += "line " + std::to_string(i) + "\n";
    if (i % 7 == 0) raw += "\r\r";
  }
  raw += '\x1A';
  raw += "tail";
  TempDir dir;
  dir.write("big", raw);
  UseDataDir use(dir.path());
  EXPECT_EQ(readAll(open("big", "rt").get()), expected);
}

TEST(DosFile, DataDirTheDefaultIsChosenAsAWhole) {
  TempDir work;
  TempDir prefix;
  std::filesystem::create_directories(prefix.path() / "bin");
  const auto exe = prefix.path() / "bin/quorvane";

  // Without data files of its own, the current directory is passed over.
  work.write("FONTS", "a file, not a folder");
  pc::DataFound why{};
  const auto notInstalled = pc::defaultDataDir(quorvaneProgram().data, work.path(), exe, &why);
  EXPECT_NE(notInstalled, work.path());
#ifdef QUORVANE_SOURCE_DATA_DIR
  EXPECT_EQ(notInstalled, std::filesystem::path(QUORVANE_SOURCE_DATA_DIR));
  EXPECT_EQ(why, pc::DataFound::SourceTree);
#endif
  // Nothing anywhere: the current directory all the same.
  const pc::DataLocations nowhere{quorvaneProgram().data.files, "", ""};
  EXPECT_EQ(pc::defaultDataDir(nowhere, work.path(), exe, &why), work.path());
  EXPECT_EQ(why, pc::DataFound::CurrentDirectory);
  // The installed copy, beside the installed program.
  std::filesystem::create_directories(prefix.path() / "share/quorvane");
  EXPECT_EQ(pc::defaultDataDir(quorvaneProgram().data, work.path(), exe, &why), (prefix.path() / "share/quorvane"));
  EXPECT_EQ(why, pc::DataFound::Installed);
  // A current directory holding one of the data files at its DOS name, in any case, comes
  // first; a folder of a data folder's name (a home folder's Graphics, say), empty or holding
  // other files, or a folder where the file should be, does not.
  const struct {
    std::vector<std::string> folders, files;
    bool counts;
  } cases[] = {
      {{"graphics"}, {"graphics/title.pcx"}, true},
      {{"Graphics"}, {"Graphics/TITLE.PCX"}, true},
      {{"misc"}, {"misc/stryline"}, true},
      {{"fonts"}, {"fonts/Basic9.fnt"}, true},
      {{"Graphics"}, {}, false},
      {{"Graphics", "misc", "Fonts"}, {}, false},
      {{"Graphics"}, {"Graphics/holiday.jpg"}, false},
      {{"misc", "misc/stryline"}, {}, false},
      {{}, {"title.pcx", "stryline", "basic9.fnt"}, false},
  };
  for (const auto& c : cases) {
    TempDir cwd;
    for (const auto& folder : c.folders) std::filesystem::create_directories(cwd.path() / folder);
    for (const auto& file : c.files) cwd.write(file, "data");
    const auto chosen = pc::defaultDataDir(quorvaneProgram().data, cwd.path(), exe, &why);
    EXPECT_EQ(why, c.counts ? pc::DataFound::CurrentDirectoryHoldsData : pc::DataFound::Installed);
    EXPECT_EQ(chosen == cwd.path(), c.counts)
        << (c.folders.empty() ? "" : c.folders[0]) << " " << (c.files.empty() ? "" : c.files[0]);
    if (!c.counts) {
      EXPECT_EQ(chosen, prefix.path() / "share/quorvane");
    }
  }
}

TEST(DosFile, DataDirAMissingDataDirectoryIsAClearError) {
  TempDir dir;
  dir.write("file", "");
  const auto refusal = [](const std::filesystem::path& data) -> std::string {
    try {
      pc::setDataDir(data);
    } catch (const pc::Error& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(refusal(dir.path() / "none"), "data directory '" + (dir.path() / "none").string() + "' does not exist");
  EXPECT_EQ(refusal(dir.path() / "file"), "data directory '" + (dir.path() / "file").string() + "' is not a directory");

  const auto run = runProgram({"--headless", "--data", (dir.path() / "none").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quorvane: data directory '" + (dir.path() / "none").string() + "' does not exist\n");
}
