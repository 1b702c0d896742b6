// What the emulated PC is told about the program it runs: the one place where the program's
// name, version, data and file names reach the machine's start-up. The program makes one of
// these and hands it to the start-up (app/run.h, app/desktop.h) with its entry.
#pragma once

#include <span>
#include <string>

#include "dos/datadir.h"

namespace pc {

using Entry = void (*)();

// A part of the program that a run can start at (--from NAME): `entry` sets the machine up as a
// whole run leaves it when the scene begins and plays on from there.
struct Scene {
  const char* name;
  Entry entry;
};

struct Program {
  std::string name;                     // the command's name: usage, messages ("name: ..."), environment
  std::string title;                    // the name people see: a window's title
  std::string version;                  // the release, for --version
  std::string versionNote;              // after the release in --version, in brackets; may be empty
  std::string about;                    // the line under the usage in --help
  std::string dataFiles;                // the help's list of the files --data DIR holds
  DataLocations data;                   // where the data directory is found without --data
  std::string screenshotPrefix;         // screenshots are PREFIX-DATE-TIME.png, in the pictures folder's TITLE/
  std::span<const unsigned char> icon;  // a window's icon, as a PNG file's bytes; may be empty
  Entry entry = nullptr;                // the program itself
  std::span<const Scene> scenes;        // the scenes --from starts at, in the order they play; may be empty
};

}  // namespace pc
