// DOS file names on the host: the data directory, the name mapping, and DOS text reading.
//
// Text mode ("rt", or "r"), as a DOS C runtime reads a file: every carriage return (0Dh) is
// dropped, so a CR LF line end reads as one line feed, and a byte 1Ah (Ctrl-Z) ends the file
// just as its real end does. The stream is a glibc cookie stream over the file, so the caller
// uses plain fgets, fgetc, feof, ferror and fclose; it cannot seek. It hands the C library one
// line at a time, and a stream of the program's (dosfopen) tells the machine of each line as the
// program takes it up (Machine::textRead): a page gives the story's lines to screen readers so.
// Binary mode ("rb") reads the bytes as they are. The data files are only read: modes that write are refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dos/datadir.h"
#include "dos/dos.h"
#include "hardware/machine.h"

namespace fs = std::filesystem;

namespace pc {

namespace {

std::mutex dataDirMutex;
std::optional<fs::path> chosenDataDir;

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The entry of `dir` that `component` names: the exact name when it exists, else the first
// (in name order) that matches without regard to case.
std::optional<fs::path> findEntry(const fs::path& dir, const std::string& component) {
  std::error_code ec;
  const fs::path exact = dir / component;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  std::optional<std::string> best;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    const std::string candidate = it->path().filename().string();
    if (equalsIgnoringCase(candidate, component) && (!best || candidate < *best)) best = candidate;
  }
  if (!best) return std::nullopt;
  return dir / *best;
}

// Whether `path` lies inside `root` (both canonical).
bool isInside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the empty element after a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

std::optional<fs::path> fail(int error) {
  errno = error;
  return std::nullopt;
}

// A file descriptor that is closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The cookie of a text stream: the file, what has been read of it and not yet handed over,
// whether its end (or a 1Ah) has been met, and who is told each line handed over.
struct TextFile {
  int fd;
  TextReadSink told = nullptr;
  bool ended = false;
  bool failed = false;  // a read failed after a part of a line was handed over: -1 comes next
  std::array<char, 4096> raw{};
  std::size_t rawStart = 0, rawEnd = 0;
};

// The cookies of the open text streams. They are kept here rather than each on its own because
// a stream holds its cookie inside the C library's FILE, where leak checkers do not look: a
// stream still open when the program calls exit() (as a DOS program may, anywhere, and as every
// quit mid-crawl does) then leaves nothing that LeakSanitizer takes for a leak. Never destroyed,
// so a stream that outlives the static objects still has its cookie.
std::mutex textFilesMutex;
std::list<TextFile>& textFiles = *new std::list<TextFile>;

TextFile* newTextFile(int fd, TextReadSink told) {
  std::lock_guard lock(textFilesMutex);
  TextFile& file = textFiles.emplace_back();
  file.fd = fd;
  file.told = told;
  return &file;
}

void deleteTextFile(const TextFile* file) {
  std::lock_guard lock(textFilesMutex);
  textFiles.remove_if([file](const TextFile& f) { return &f == file; });
}

// Fills `buffer` with up to `size` bytes of text, never past a line feed: 0 at the end, -1 after
// a read error. Handing over one line at a time changes nothing the reader sees (the C library's
// buffer only refills sooner), and it makes each read the moment the program takes up a new
// line, which the stream's `told` hears of.
ssize_t readText(void* cookie, char* buffer, size_t size) {
  auto* file = static_cast<TextFile*>(cookie);
  if (file->failed) return -1;
  size_t kept = 0;
  bool lineEnded = false;
  while (kept < size && !lineEnded) {
    if (file->rawStart == file->rawEnd) {
      if (file->ended) break;
      const ssize_t got = ::read(file->fd, file->raw.data(), file->raw.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        if (kept == 0) return -1;
        file->failed = true;  // what came before the error is handed over first
        break;
      }
      if (got == 0) {
        file->ended = true;
        break;
      }
      file->rawStart = 0;
      file->rawEnd = static_cast<std::size_t>(got);
    }
    while (file->rawStart < file->rawEnd && kept < size) {
      const char c = file->raw[file->rawStart++];
      if (c == '\x1A') {
        file->ended = true;
        file->rawStart = file->rawEnd;
        break;
      }
      if (c == '\r') continue;
      buffer[kept++] = c;
      if (c == '\n') {
        lineEnded = true;
        break;
      }
    }
  }
  if (kept > 0 && file->told) file->told(std::string_view(buffer, kept));
  return static_cast<ssize_t>(kept);
}

int closeText(void* cookie) {
  auto* file = static_cast<TextFile*>(cookie);
  const int fd = file->fd;
  deleteTextFile(file);
  return ::close(fd);
}

// Wraps `fd` in a text stream; on success the stream owns it.
std::FILE* openText(UniqueFd& fd, TextReadSink told) {
  TextFile* file = newTextFile(fd.get(), told);
  const cookie_io_functions_t functions{readText, nullptr, nullptr, closeText};
  std::FILE* stream = fopencookie(file, "r", functions);
  if (stream == nullptr) {
    deleteTextFile(file);
    return nullptr;  // `fd` closes the file
  }
  fd.release();  // the stream owns it now; closeText closes it
  return stream;
}

}  // namespace

const fs::path& dataDir() {
  std::lock_guard lock(dataDirMutex);
  if (!chosenDataDir) {
    std::error_code ec;
    chosenDataDir = fs::current_path(ec);
  }
  return *chosenDataDir;
}

void setDataDir(const fs::path& dir) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(dir, ec);
  // A path the system cannot take (a current directory deeper than PATH_MAX, say) is not a
  // missing directory.
  if (ec) throw Error("data directory '" + dir.string() + "' cannot be reached: " + ec.message());
  if (!fs::exists(absolute, ec)) {
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      throw Error("data directory '" + dir.string() + "' cannot be reached: " + ec.message());
    throw Error("data directory '" + dir.string() + "' does not exist");
  }
  if (!isDirectory(absolute)) throw Error("data directory '" + dir.string() + "' is not a directory");
  std::lock_guard lock(dataDirMutex);
  chosenDataDir = absolute;
}

fs::path defaultDataDir(const DataLocations& where, const fs::path& cwd, const fs::path& exe, DataFound* why) {
  const auto found = [why](DataFound reason, fs::path dir) {
    if (why) *why = reason;
    return dir;
  };
  for (const std::string& name : where.files)
    if (findDosFile(cwd, name)) return found(DataFound::CurrentDirectoryHoldsData, cwd);
  if (!exe.empty() && !where.installed.empty()) {
    const fs::path installed = exe.parent_path() / where.installed;
    if (isDirectory(installed)) return found(DataFound::Installed, installed.lexically_normal());
  }
  if (!where.source.empty() && isDirectory(where.source)) return found(DataFound::SourceTree, where.source);
  return found(DataFound::CurrentDirectory, cwd);
}

std::optional<fs::path> findDosFile(const fs::path& root, std::string_view name) {
  if (name.empty()) return fail(ENOENT);
  if (name.find(':') != std::string_view::npos) return fail(EINVAL);  // a drive, or a device
  std::vector<std::string> components;
  std::string current;
  for (const char c : name) {
    if (c == '\\' || c == '/') {
      components.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  components.push_back(std::move(current));
  fs::path path = root;
  for (const std::string& component : components) {
    if (component.empty()) return fail(EINVAL);  // absolute, doubled or trailing separator
    if (component == "..") return fail(EACCES);
    if (component == ".") continue;
    const auto entry = findEntry(path, component);
    if (!entry) return fail(ENOENT);
    path = *entry;
  }
  std::error_code ec;
  const fs::path canonicalRoot = fs::canonical(root, ec);
  if (ec) return fail(ENOENT);
  const fs::path target = fs::canonical(path, ec);
  if (ec) return fail(ec.value());  // a dangling link, or a loop (ELOOP)
  if (!isInside(target, canonicalRoot)) return fail(EACCES);
  const fs::file_status status = fs::status(target, ec);
  if (ec) return fail(ec.value());
  if (fs::is_directory(status)) return fail(EISDIR);
  if (!fs::is_regular_file(status)) return fail(EINVAL);
  return target;
}

std::optional<fs::path> findDosEntry(const fs::path& dir, const std::string& component) {
  return findEntry(dir, component);
}

bool sameDosName(std::string_view a, std::string_view b) { return equalsIgnoringCase(a, b); }

std::FILE* openDosFile(const fs::path& root, const char* name, const char* mode, TextReadSink told) {
  if (name == nullptr || mode == nullptr || mode[0] != 'r') {
    errno = EINVAL;
    return nullptr;
  }
  const std::string_view flags(mode + 1);
  if (flags.find_first_not_of("bt") != std::string_view::npos) {
    errno = EINVAL;  // "r+" and the like would write to the data
    return nullptr;
  }
  const bool binary = flags.find('b') != std::string_view::npos;

  const auto path = findDosFile(root, name);
  if (!path) return nullptr;
  // Not blocking, so that a FIFO put in the file's place cannot hang the open; the status is
  // checked again on what was opened.
  UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return nullptr;
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  const int flagsNow = ::fcntl(fd.get(), F_GETFL);
  if (flagsNow < 0 || ::fcntl(fd.get(), F_SETFL, flagsNow & ~O_NONBLOCK) < 0) return nullptr;

  if (!binary) return openText(fd, told);
  std::FILE* stream = ::fdopen(fd.get(), "rb");
  if (stream != nullptr) fd.release();
  return stream;
}

}  // namespace pc

namespace {
std::atomic<bool> missedDataFile{false};
}  // namespace

bool pc::dataFileMissed() { return missedDataFile; }

std::FILE* dosfopen(const char* name, const char* mode) {
  // The machine tells its backend and observers what the program reads as text (the story).
  const auto tellMachine = [](std::string_view text) { pc::Machine::get().textRead(text); };
  std::FILE* file = pc::openDosFile(pc::dataDir(), name, mode, tellMachine);
  if (!file) missedDataFile = true;
  return file;
}
