#include "record/frames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "record/picture.h"

namespace pc {

FrameRecorder::FrameRecorder(std::filesystem::path dir, ErrorSink onError)
    : dir_(std::move(dir)), onError_(std::move(onError)) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) throw RecordError("cannot create " + dir_.string() + ": " + ec.message());
  if (!std::filesystem::is_directory(dir_, ec))
    throw RecordError("cannot create " + dir_.string() + ": it exists and is not a directory");
  // A file that can be made there now can be made when the first frame comes.
  const std::filesystem::path probe = dir_ / (".probe-" + std::to_string(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw RecordError("cannot write into " + dir_.string() + ": " + std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
}

std::string FrameRecorder::frameName(std::uint64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(index));
  return name;
}

void FrameRecorder::retrace(const Machine& machine) {
  if (failed_ || finished_) return;
  try {
    // A screen that has not changed since the last frame is the same file again.
    if (screen_.changed(machine)) png_ = encodePng(capturePicture(machine), PngSpeed::Fast);
    writeFile(png_, dir_ / frameName(next_));
    ++next_;
  } catch (const std::exception& e) {
    failed_ = true;
    png_.clear();
    if (onError_) onError_(e.what());
  }
}

void FrameRecorder::finish(const Machine&) {
  if (finished_) return;
  finished_ = true;
  if (failed_) return;
  for (std::uint64_t stale = next_;; ++stale) {
    std::error_code ec;
    const auto path = dir_ / frameName(stale);
    if (!std::filesystem::is_regular_file(path, ec) || !std::filesystem::remove(path, ec)) break;
  }
}

}  // namespace pc
