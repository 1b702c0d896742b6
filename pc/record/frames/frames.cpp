#include "frames/frames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error/quote.h"
#include "files/output.h"
#include "record/screenshot.h"

namespace pc {

FrameRecorder::FrameRecorder(std::filesystem::path dir, RecordErrorSink onError, std::uint64_t mostFrames)
    : Recorder(std::move(onError)), dir_(std::move(dir)), mostFrames_(mostFrames) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) throw Error("cannot create " + printableName(dir_.native()) + ": " + ec.message());
  if (!std::filesystem::is_directory(dir_, ec))
    throw Error("cannot create " + printableName(dir_.native()) + ": it exists and is not a directory");
  // A file that can be made there now can be made when the first frame comes.
  const std::filesystem::path probe = dir_ / (".probe-" + std::to_string(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw Error("cannot write into " + printableName(dir_.native()) + ": " + std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
}

std::string FrameRecorder::frameName(std::uint64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(index));
  return name;
}

void FrameRecorder::record(const Machine& machine, bool newScreen) {
  // A screen that has not changed since the last frame is the same file again.
  if (next_ == mostFrames_)
    throw Error("cannot write into " + printableName(dir_.native()) + ": a recording holds at most " +
                std::to_string(mostFrames_) + " frames (" + frameName(0) + " to " + frameName(mostFrames_ - 1) + ")");
  if (newScreen) png_ = encodePng(capturePicture(machine), PngSpeed::Fast);
  outfile::writeInPlace(dir_ / frameName(next_), png_, outfile::Existing::Replace);
  ++next_;
}

void FrameRecorder::complete(const Machine&) {
  if (next_ == 0) return;  // the run ended before its first frame: an earlier run's frames stay
  for (std::uint64_t stale = next_;; ++stale) {
    std::error_code ec;
    const auto path = dir_ / frameName(stale);
    if (!std::filesystem::is_regular_file(path, ec) || !std::filesystem::remove(path, ec)) break;
  }
}

std::shared_ptr<Observer> frames::make(const std::filesystem::path& dir, RecordErrorSink onError) {
  return std::make_shared<FrameRecorder>(dir, std::move(onError));
}

}  // namespace pc
