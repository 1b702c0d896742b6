#include "support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

pc::Machine& freshMachine() {
  pc::Machine& machine = pc::Machine::get();
  machine.powerOn(std::make_unique<pc::HeadlessBackend>());
  return machine;
}

std::shared_ptr<RetraceHook> onRetrace(std::function<void(const pc::Machine&)> fn) {
  auto hook = std::make_shared<RetraceHook>(std::move(fn));
  pc::Machine::get().addObserver(hook);
  return hook;
}

std::uint64_t screenDigest(const pc::Machine& machine) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  const auto mix = [&](std::uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  mix(machine.mode());
  if (machine.mode() == pc::kModeGraphics) {
    for (std::uint8_t b : machine.frame()) mix(b);
  } else {
    for (int row = 0; row < pc::kTextRows; ++row)
      for (int col = 0; col < pc::kTextColumns; ++col) {
        mix(machine.text().character(col, row));
        mix(machine.text().attribute(col, row));
      }
  }
  for (const auto& entry : machine.dac().entries())
    for (std::uint8_t c : entry) mix(c);
  return h;
}

namespace {
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}
}  // namespace

ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  TempDir capture;
  std::string command = "cd " + quote(cwd.empty() ? std::filesystem::current_path().string()
                                                  : cwd.string()) +
                        " && exec " + quote(QUORVANE_EXE);
  for (const auto& arg : args) command += " " + quote(arg);
  command += " </dev/null >" + quote((capture.path() / "out").string()) + " 2>" +
             quote((capture.path() / "err").string());
  const int raw = std::system(command.c_str());
  ProgramRun run;
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  else if (raw != -1 && WIFSIGNALED(raw)) run.status = 128 + WTERMSIG(raw);
  run.out = slurp(capture.path() / "out");
  run.err = slurp(capture.path() / "err");
  return run;
}

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("quorvane-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const {
  const auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

UseDataDir::UseDataDir(const std::filesystem::path& dir) : previous_(pc::dataDir()) {
  if (const auto error = pc::setDataDir(dir)) throw std::runtime_error(*error);
}

UseDataDir::~UseDataDir() { (void)pc::setDataDir(previous_); }

}  // namespace testing_support
