// Output files, as the recorders and the users' tools write them.
//
// An Output takes the place of the file it is given only when it is complete; what that file
// is decides how:
//   missing, or a regular file   written under a short temporary name in the same folder
//                                (".NAME-XXXXXX.part", the name cut to 32 bytes), which
//                                commit() renames over it; an earlier file keeps its
//                                permissions, and a failed write leaves it as it was
//   a symbolic link              the same for the file it leads to (a missing one too); the
//                                link stays a link
//   a FIFO or a device           written directly, no temporary, nothing renamed or removed
//                                (opened by the name given, so that /dev/stdout is standard
//                                output even when its link leads to no path, a pipe's)
//   a directory                  refused
// A temporary not yet renamed is removed when its Output goes, and by removeTemporaries() (from
// a signal handler, say).
//
// Frames and screenshots are written in place instead (writeInPlace): never through a symbolic
// link, and a screenshot never over an existing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "error/error.h"

namespace pc::outfile {

class Output {
 public:
  // Opens what `file` stands for (see above); throws Error.
  explicit Output(const std::filesystem::path& file);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The descriptor to write to (for a writer that wants one); -1 once committed or discarded.
  int fd() const { return fd_; }
  // Whether it is written straight into a FIFO or device.
  bool direct() const { return temp_.empty(); }
  // "cannot write FILE: " followed by `why`.
  Error error(const std::string& why) const;
  // Writes all of `bytes`; throws Error (the output is then discarded).
  void write(std::span<const std::uint8_t> bytes);
  // Completes the file: the temporary synced, closed and renamed over the file. Throws Error,
  // having discarded the output.
  void commit();
  // Closes the output and removes its temporary, if any.
  void discard() noexcept;

 private:
  std::filesystem::path file_;  // as given, for messages
  int dir_ = -1;                // the folder of the file written (its link's target's)
  std::string name_;            // its name there
  std::string temp_;            // the temporary's name there; empty when written directly
  int fd_ = -1;
  int slot_ = -1;  // in the table that removeTemporaries() reads
};

// Writes `bytes` as `file` through an Output; throws Error.
void writeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

enum class Existing {
  Replace,  // an existing regular file is truncated and written over
  Keep,     // an existing name of any kind is left alone: writeInPlace returns false
};
// Writes `bytes` as the regular file `file`, in place, never through a symbolic link (one in
// its place is an error, as is anything else not a regular file). Returns false only for
// Existing::Keep and a name that exists. Throws Error; a file left incomplete is removed.
bool writeInPlace(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, Existing existing);

// Which file a name stands for, so that two names of one file are told from two files: the
// device and inode of what is there (through links), else, for a name not yet there, the name
// made absolute and normal with its links resolved as far as they lead.
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0, inode = 0;
  std::filesystem::path path;  // when it does not exist
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity identify(const std::filesystem::path& file);

// Removes the temporary of every Output not yet committed. Async-signal-safe.
void removeTemporaries() noexcept;

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// process opens later becomes its standard input, output or error. To be called first thing in
// main. Returns false when /dev/null cannot be opened.
bool openStandardStreams() noexcept;

}  // namespace pc::outfile
