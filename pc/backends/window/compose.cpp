#include "window/compose.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace pc::window {

void turnComposeOff() {
  const char* named = std::getenv("XCOMPOSEFILE");
  if (named && *named) return;
  // Open for the rest of the run: the input method reads the file again when the keyboard's
  // layout changes.
  static const int file = memfd_create("no-compose-sequences", MFD_CLOEXEC);
  if (file < 0) return;
  // libxkbcommon maps the file and cannot map an empty one: one comment line.
  constexpr std::string_view kComment = "# no compose sequences\n";
  if (lseek(file, 0, SEEK_END) == 0 &&
      write(file, kComment.data(), kComment.size()) != static_cast<ssize_t>(kComment.size()))
    return;
  // By this process's number, not "self": a process started from this one, which inherits the
  // environment but not the file, reads the same file while this one lives, else none, never a
  // file of its own that has the same number.
  setenv("XCOMPOSEFILE", ("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(file)).c_str(), 1);
}

}  // namespace pc::window
