// What the users' tools share: a command line of one command word and its arguments (or of
// arguments alone), usage errors (status 2) and input errors (status 1), each reported in one
// line on standard error.
#pragma once

#include <charconv>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

namespace tooling {

// A bad command line: reported with a pointer to --help, status 2.
struct UsageError {
  std::string message;
};

// The number `text` given for `option`, which must lie in [low, high].
template <typename T>
T number(const std::string& option, const std::string& text, T low, T high) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    throw UsageError{"option " + option + " needs a number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'"};
  return value;
}

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
};

// Runs `body`: a UsageError is reported with a pointer to --help (status 2), any other
// exception is a bad input or a failed write (status 1).
template <typename Body>
int guarded(const std::string& tool, Body&& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    std::cerr << tool << ": " << e.message << "\nTry '" << tool << " --help'.\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << tool << ": " << e.what() << "\n";
    return 1;
  }
}

// Runs the command that the first argument names, or answers --help and --version.
inline int toolMain(const std::string& tool, const char* version, const char* help,
                    std::initializer_list<Command> commands, int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string names;
  for (const Command& c : commands) names += (names.empty() ? "" : " or ") + std::string(c.name);
  return guarded(tool, [&]() -> int {
    if (args.empty()) throw UsageError{"needs a command: " + names};
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h") {
      std::cout << help;
      return 0;
    }
    if (command == "--version") {
      std::cout << tool << " " << version << "\n";
      return 0;
    }
    for (const Command& c : commands)
      if (command == c.name) return c.run(args);
    throw UsageError{"unknown command '" + command + "'"};
  });
}

// A tool without command words: answers --help or --version anywhere on its command line, else
// runs `run` with all the arguments.
inline int toolMain(const std::string& tool, const char* version, const char* help,
                    int (*run)(const std::vector<std::string>& args), int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return guarded(tool, [&]() -> int {
    for (const std::string& arg : args) {
      if (arg == "--help" || arg == "-h") {
        std::cout << help;
        return 0;
      }
      if (arg == "--version") {
        std::cout << tool << " " << version << "\n";
        return 0;
      }
    }
    return run(args);
  });
}

}  // namespace tooling
