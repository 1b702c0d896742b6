/*
 * Finds a data file from its DOS name and opens it, turning whatever stands in the way into a
 * finding. locate walks the name one component at a time from the root, gathering the real path,
 * the path to show and warnings about names that differ only in case. openData needs that result:
 * it opens the file by its DOS name, and when this fails it explains the errno with what the walk
 * found and a fresh look at the links and folders on the way.
 */
#include "tools/check/locate.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "dos/datadir.h"
#include "error/quote.h"

namespace fs = std::filesystem;

namespace checktool {

namespace {

std::vector<std::string> components(std::string_view dosName) {
  // Starts with one empty component so that out.back() is valid from the first character.
  // "FONTS\basic9.fnt" gives "FONTS" and "basic9.fnt".
  std::vector<std::string> out(1);
  for (const char c : dosName) {
    if (c == '\\')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// The finding for other entries of `dir` whose names differ from `entry`'s only in case, if
// there are any: the game takes one of them.
std::optional<Finding> sameButForCase(const fs::path& dir, const fs::path& entry, const std::string& component,
                                      const fs::path& shown) {
  std::vector<std::string> others;
  std::error_code ec;
  // An error while listing ends the loop quietly; the names met so far still count.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != entry.filename().string() && pc::sameDosName(name, component)) others.push_back(name);
  }
  if (others.empty()) return std::nullopt;
  // A directory lists its entries in no set order, so they are sorted to keep the message the same
  // from run to run.
  std::sort(others.begin(), others.end());
  std::string list;
  for (const auto& o : others) list += (list.empty() ? "" : ", ") + pc::quoted(o);
  return Finding{Severity::warning, shown.string(),
                 "also named, but for case, " + list + ": the game reads " + pc::quoted(entry.filename().string()) +
                     " (an exact match first, else the first in name order); keep one of them"};
}

// The first symbolic link on the way from `root` to `path` that leads out of the data
// directory, and where it leads.
std::optional<std::pair<fs::path, fs::path>> linkOut(const fs::path& root, const fs::path& canonicalRoot,
                                                     const fs::path& path) {
  std::error_code ec;
  fs::path walked = root;
  // Only the parts below `root` are walked, so a link in the path to the data directory itself is
  // not reported.
  for (const auto& part : path.lexically_relative(root)) {
    walked /= part;
    if (!fs::is_symlink(fs::symlink_status(walked, ec))) continue;
    const fs::path target = fs::canonical(walked, ec);
    // Paths are compared component by component: the target is inside only if the whole of
    // canonicalRoot matches its beginning. For the root /data, /data/x is inside, while /data2/x
    // is not, though its text begins alike.
    const auto [r, t] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), target.begin(), target.end());
    if (!ec && r != canonicalRoot.end()) return std::pair{walked, target};
  }
  return std::nullopt;
}

const std::string& denied() {
  static const std::string text = "cannot be read: " + std::error_code(EACCES, std::generic_category()).message();
  return text;
}

// Why the game is refused the file at `path`, inside the data directory `root`.
std::string whyRefused(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  const fs::path canonicalRoot = fs::canonical(root, ec);
  if (const auto link = linkOut(root, canonicalRoot, path))
    return "refused: " + pc::quoted(link->first.filename().string()) + " is a symbolic link to " +
           pc::printable(link->second.string()) +
           ", outside the data directory, and the game reads only files inside it (copy the file in)";
  // Inside the data directory: the file's own permissions refuse it.
  const fs::path target = fs::canonical(path, ec);
  const auto [r, t] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), target.begin(), target.end());
  if (!ec && r == canonicalRoot.end()) return denied();
  return "refused: it leads outside the data directory, and the game reads only files inside it";
}

// Why the game cannot open the file `located`, from the errno of the failed open.
std::string whyNot(const fs::path& root, const Located& located, int error) {
  // Without a path the cause comes from the walk, not from `error`. The unreadable folder goes
  // first, since a name that could not be looked up there cannot be called missing.
  if (!located.path && !located.unreadableFolder.empty())
    return denied() + " (the folder " + located.unreadableFolder + " may not be read)";
  if (!located.path) return "missing: nothing named '" + located.missingPart + "' (in any case)";
  std::error_code ec;
  switch (error) {
    // EACCES stands both for a path that leads out of the data directory and for plain lack of
    // permission; whyRefused tells them apart.
    case EACCES: return whyRefused(root, *located.path);
    case EISDIR: return "refused: a folder, not a file";
    case EINVAL: return "refused: not a regular file (a FIFO, a device or a socket)";
    case ELOOP: return "refused: a loop of symbolic links";
    case ENOENT:
      // symlink_status looks at the link itself, so it still sees one whose target does not exist.
      if (fs::is_symlink(fs::symlink_status(*located.path, ec)))
        return "missing: a symbolic link to " + pc::printable(fs::read_symlink(*located.path, ec).string()) +
               ", which does not exist";
      return "missing";
    default: return "cannot be opened: " + std::error_code(error, std::generic_category()).message();
  }
}

}  // namespace

Located locate(const fs::path& root, const fs::path& shownRoot, std::string_view dosName) {
  Located located;
  const std::vector<std::string> parts = components(dosName);
  fs::path dir = root;
  fs::path shown = shownRoot;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto entry = pc::findDosEntry(dir, parts[i]);
    if (!entry) {
      located.missingPart = parts[i];
      std::error_code ec;
      // findDosEntry gives no reason for finding nothing, so the folder is opened once more just
      // for its error code.
      fs::directory_iterator probe(dir, ec);
      if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        located.unreadableFolder = shown.empty() ? "." : shown.string();
      // The parts not found are shown as the DOS name spells them, after those found, which keep
      // their spelling on disk: "fonts/basic9.fnt" when only the folder "fonts" exists.
      for (std::size_t k = i; k < parts.size(); ++k) shown /= parts[k];
      located.shown = shown.string();
      return located;
    }
    shown /= entry->filename();
    if (auto finding = sameButForCase(dir, *entry, parts[i], shown)) located.findings.push_back(std::move(*finding));
    dir = *entry;
  }
  located.path = dir;
  located.shown = shown.string();
  return located;
}

File openData(const fs::path& root, const Located& located, const char* dosName, const char* mode, Severity severity,
              const std::string& consequence, std::vector<Finding>& out) {
  // Cleared so that a failure that sets no errno is not explained by one left over from an earlier
  // call.
  errno = 0;
  File file(pc::openDosFile(root, dosName, mode));
  if (!file) out.push_back({severity, located.shown, whyNot(root, located, errno) + "; " + consequence});
  return file;
}

}  // namespace checktool
