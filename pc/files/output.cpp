#include "files/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "error/quote.h"

namespace pc::outfile {

namespace {

// The temporaries not yet renamed, where a signal handler can find them: the folder's
// descriptor and the short name in it, so that removing one needs no path and no memory.
constexpr std::size_t kLongestTempName = 64;
constexpr std::size_t kNameKept = 32;  // bytes of the file's name in its temporary's
// `taken` reserves the slot for one Output; `dir` at 0 or above says that `name` is complete and
// may be unlinked.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<int> dir{-1};
  char name[kLongestTempName] = {};
};
Slot slots[16];
// An atomic with a hidden lock could hang a signal handler that interrupted the lock's holder.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

int remember(int dir, const std::string& name) {
  if (name.size() >= kLongestTempName) return -1;
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    bool expected = false;
    if (!slots[i].taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    // Stored after the name is copied: the release here and the acquire in removeTemporaries make
    // the whole name visible to whoever sees the descriptor.
    slots[i].dir.store(dir, std::memory_order_release);
    return i;
  }
  return -1;  // too many at once: this one is removed only by its Output
}

void forget(int& slot) {
  if (slot < 0) return;
  // The descriptor is withdrawn before the slot is given up; the other way round, this -1 could
  // wipe out the descriptor of the slot's next owner.
  slots[slot].dir.store(-1, std::memory_order_release);
  slots[slot].taken.store(false);
  slot = -1;
}

std::string why(int error) { return std::strerror(error); }

// `file`, or the file that the symbolic link `file` leads to (through every link on the way).
std::filesystem::path followLinks(std::filesystem::path file, const Error& tooMany) {
  for (int hops = 0;; ++hops) {
    struct stat info {};
    // A path that does not exist is an answer too: a link to a missing file leads to the place
    // where that file will be created.
    if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file;
    // Forty links are followed; a forty-first, as in a loop of links, throws.
    if (hops == 40) throw tooMany;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(file, ec);
    if (ec) return file;  // the open that follows says why
    // A relative target counts from the link's own folder: /a/b leading to ../c becomes /a/../c.
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
}

// ".NAME-XXXXXX.part": the file's name cut to kNameKept bytes (at a character's start, for a
// UTF-8 name) and six random letters or digits.
std::string temporaryName(const std::string& name, std::mt19937& random) {
  // With at most 32 bytes kept, the temporary's name has at most 1 + 32 + 1 + 6 + 5 = 45 bytes,
  // which fits a slot. If bytes 31 and 32 belong to one character, `kept` steps back to 31.
  std::size_t kept = std::min(name.size(), kNameKept);
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string temp = "." + name.substr(0, kept) + "-";
  for (int i = 0; i < 6; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
  return temp + ".part";
}

// Returns false with the reason in errno. One write may take only part of the bytes, so the loop
// goes on from `done`.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write that returns 0 sets no errno, and the callers report errno.
      if (wrote == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

Error Output::error(const std::string& reason) const {
  return Error("cannot write " + printableName(file_.native()) + ": " + reason);
}

Output::Output(const std::filesystem::path& file) : file_(file) {
  struct stat info {};
  // A FIFO or device is opened by the name given: a link to one need not lead to a path
  // (/dev/stdout's /proc/self/fd/1 reads "pipe:[N]" when standard output is a pipe).
  if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    fd_ = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw error(why(errno));
    return;
  }
  const std::filesystem::path target = followLinks(file, error(why(ELOOP)));
  name_ = target.filename().string();
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if ((exists && S_ISDIR(info.st_mode)) || name_.empty() || name_ == "." || name_ == "..")
    throw error("it is a directory");
  if (exists && !S_ISREG(info.st_mode)) {
    fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw error(why(errno));
    return;
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  dir_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_ < 0) throw error(why(errno));
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_ = temporaryName(name_, random);
    fd_ = ::openat(dir_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt == 99)) {
      const int saved = errno;
      ::close(dir_);
      dir_ = -1;
      throw error(why(saved));
    }
  }
  slot_ = remember(dir_, temp_);
  if (exists) (void)::fchmod(fd_, info.st_mode & 0777);  // the file it replaces keeps its permissions
}

Output::~Output() { discard(); }

void Output::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) throw error("the file is closed");
  if (!writeAll(fd_, bytes)) {
    const int saved = errno;
    // After this the Output is closed: a further write or commit throws, and the target was not
    // replaced.
    discard();
    throw error(why(saved));
  }
}

void Output::commit() {
  if (fd_ < 0) throw error("the file is closed");
  int saved = 0;
  // The data must reach the disk before the rename, or a crash could leave the file's name on
  // incomplete contents.
  if (!direct() && ::fsync(fd_) != 0) saved = errno;
  if (::close(fd_) != 0 && saved == 0 && errno != EINTR) saved = errno;
  // Cleared even when close failed, so that discard does not close the same number again.
  fd_ = -1;
  if (saved == 0 && !direct() && ::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) saved = errno;
  if (saved != 0) {
    discard();
    throw error(why(saved));
  }
  // Before the folder is closed: its number may be reused, and removeTemporaries would then unlink
  // in the wrong folder.
  forget(slot_);
  if (dir_ >= 0) ::close(dir_);
  dir_ = -1;
  temp_.clear();
}

void Output::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (dir_ >= 0) {
    if (!temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);
    forget(slot_);
    ::close(dir_);
    dir_ = -1;
  }
}

void writeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  Output out(file);
  out.write(bytes);
  out.commit();
}

bool writeInPlace(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, Existing existing) {
  const auto fail = [&](const std::string& reason) {
    return Error("cannot write " + printableName(file.native()) + ": " + reason);
  };
  // Not blocking, so that a FIFO in the file's place cannot hang the open.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC |
                    (existing == Existing::Keep ? O_EXCL : O_TRUNC);
  const int fd = ::open(file.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == EEXIST && existing == Existing::Keep) return false;
    throw fail(errno == ELOOP ? "it is a symbolic link" : why(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw fail("it is not a regular file");
  }
  int saved = writeAll(fd, bytes) ? 0 : errno;
  if (::close(fd) != 0 && saved == 0 && errno != EINTR) saved = errno;
  if (saved != 0) {
    ::unlink(file.c_str());
    throw fail(why(saved));
  }
  return true;
}

FileIdentity identify(const std::filesystem::path& file) {
  FileIdentity identity;
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) {
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.exists = true;
    return identity;
  }
  std::error_code ec;
  identity.path = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
  if (ec) identity.path = std::filesystem::absolute(file, ec).lexically_normal();
  return identity;
}

// Uses just atomic loads and unlinkat, which a signal handler may call. The slots stay claimed, so
// a later commit of such an Output fails at its rename.
void removeTemporaries() noexcept {
  for (Slot& slot : slots) {
    const int dir = slot.dir.load(std::memory_order_acquire);
    if (dir >= 0) ::unlinkat(dir, slot.name, 0);
  }
}

// If one of descriptors 0 to 2 were closed, the next file opened would get its number and receive
// what is printed there. Going upwards keeps the lower ones filled.
bool openStandardStreams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);  // the lowest free descriptor: this one
    if (opened < 0) return false;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return true;
}

}  // namespace pc::outfile
