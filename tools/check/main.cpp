// quorvane-check: whether a data folder's font, story and title picture will play as they mean to.
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "SOURCE/program.h"
#include "dos/datadir.h"
#include "tools/check/check.h"
#include "tools/common/toolmain.h"

namespace {

using tooling::UsageError;

constexpr const char* kHelp = R"(Usage: quorvane-check [--quiet] [DIR]
Checks Quorvane's data files in DIR, reading them as the game does: FONTS\basic9.fnt,
misc\stryline and graphics\title.pcx. Without DIR, checks the data directory that a run of
quorvane from the current directory would read.

Reports one line for each finding, naming the file and the line of the story or the glyph of
the font: files missing or refused, a font that is not one, story lines that are too long or
too wide or hold characters without a glyph, a title picture of the wrong kind or whose
colours the title screen changes; and notes of what the files hold (the font's height and
glyphs, the crawl's length, the title's held colours).

  --quiet          report only the problems (warnings and errors), no notes
  --help           show this help and exit
  --version        show the version and exit

Findings of one kind past the first ten are counted in one line, "and N more like it".

Exit status: 0 when the opening will play as its files mean it to (notes only), 1 when there
are problems, 2 for a bad command line (or a DIR that is not a directory), 3 when the check
itself fails (out of memory, or its report cannot be written).
)";

// The check failed, whatever the files hold.
constexpr int kCheckFailed = 3;

// The folder checked as the report's last line names it: as given, or by its absolute path
// where that would be "." (the current directory) or "..".
std::string folderName(const std::filesystem::path& shown, const std::filesystem::path& root) {
  const std::filesystem::path last = shown.lexically_normal().filename();
  if (!shown.empty() && !last.empty() && last != "." && last != "..") return shown.string();
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(root, ec).lexically_normal();
  if (ec) return root.string();
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute.string();
}

int check(const std::vector<std::string>& args) {
  bool quiet = false;
  std::vector<std::string> dirs;
  for (const std::string& arg : args) {
    if (arg == "--quiet" || arg == "-q")
      quiet = true;
    else if (arg.size() > 1 && arg[0] == '-')
      throw UsageError{"unknown option '" + arg + "'"};
    else
      dirs.push_back(arg);
  }
  if (dirs.size() > 1) throw UsageError{"checks one data directory, " + std::to_string(dirs.size()) + " given"};
  std::filesystem::path shown;
  if (!dirs.empty()) {
    try {
      pc::setDataDir(dirs[0]);
    } catch (const pc::Error& e) {
      throw UsageError{e.what()};  // a DIR that is none is the command line's fault
    }
    shown = dirs[0];
  }
  // Without DIR, the run's own choice (as quorvane installed beside this tool makes it); its
  // files are named from the current directory when it is that one.
  std::error_code ec;
  if (dirs.empty()) {
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    pc::setDataDir(pc::defaultDataDir(quorvaneProgram().data, cwd, exe));
  }
  const std::filesystem::path& root = pc::dataDir();
  if (dirs.empty() && !std::filesystem::equivalent(root, std::filesystem::current_path(ec), ec)) shown = root;

  std::vector<checktool::Finding> findings;
  if (dirs.empty())
    findings.push_back({checktool::Severity::note, root.string(), "the data directory that a run from here reads"});
  const auto found = checktool::checkDataDir(root, shown);
  findings.insert(findings.end(), found.begin(), found.end());
  for (const auto& f : findings)
    if (!quiet || f.severity != checktool::Severity::note) std::cout << checktool::format(f) << "\n";
  const std::size_t problems = checktool::problemCount(findings);
  if (!quiet) {
    const std::string where = folderName(shown, root);
    if (problems == 0)
      std::cout << where << ": no problems: the opening will play as its files mean it to\n";
    else
      std::cout << where << ": " << problems << (problems == 1 ? " problem\n" : " problems\n");
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "quorvane-check: cannot write to standard output\n";
    return kCheckFailed;
  }
  return problems == 0 ? 0 : 1;
}

int checkOrFail(const std::vector<std::string>& args) {
  try {
    return check(args);
  } catch (const std::bad_alloc&) {
    std::cerr << "quorvane-check: out of memory: the check could not be made\n";
    return kCheckFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return tooling::toolMain("quorvane-check", QUORVANE_VERSION, kHelp, checkOrFail, argc, argv);
}
