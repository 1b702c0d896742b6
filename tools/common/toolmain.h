// What the users' tools share: a command line of one command word and its arguments (or of
// arguments alone), usage errors (status 2) and input errors (status 1), each reported in one
// line on standard error, and standard streams that are never left closed.
#pragma once

#include <charconv>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "error/error.h"
#include "files/output.h"

namespace tooling {

// A bad command line: reported with a pointer to --help, status 2.
class UsageError : public pc::Error {
 public:
  using pc::Error::Error;
};

// The number `text` given for `option`, which must lie in [low, high].
template <typename T>
T number(const std::string& option, const std::string& text, T low, T high) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw UsageError{"option " + option + " needs a number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'"};
  return value;
}

// A command's arguments: its options in the order given, each with its value ("" for a flag),
// and the rest, its files.
struct CommandLine {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> files;
};

// Splits `args`: options in `valued` take a value ("--name VALUE" or "--name=VALUE"), those in
// `flags` none; any other argument starting with '-' is an unknown option; the rest are files.
inline CommandLine splitArguments(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                                  const std::vector<std::string>& flags) {
  CommandLine line;
  const auto has = [](const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
      if (n == name) return true;
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && arg[0] == '-') {
      std::string name = arg, value;
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
      if (has(valued, name)) {
        if (eq == std::string::npos) {
          if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a value"};
          value = args[++i];
        }
        line.options.emplace_back(name, value);
      } else if (has(flags, name) && eq == std::string::npos) {
        line.options.emplace_back(name, "");
      } else {
        throw UsageError{"unknown option '" + arg + "'"};
      }
    } else {
      line.files.push_back(arg);
    }
  }
  return line;
}

// Exactly `files` files must be on `line`, else the usage error is `need` followed by how many
// were given.
inline void checkFileCount(const CommandLine& line, std::size_t files, const std::string& need) {
  if (line.files.size() != files) throw UsageError{need + ", " + std::to_string(line.files.size()) + " given"};
}

// splitArguments and checkFileCount together.
inline CommandLine splitCommandLine(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                                    const std::vector<std::string>& flags, std::size_t files, const std::string& need) {
  CommandLine line = splitArguments(args, valued, flags);
  checkFileCount(line, files, need);
  return line;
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
    std::cerr << tool << ": " << e.what() << "\nTry '" << tool << " --help'.\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << tool << ": " << e.what() << "\n";
    return 1;
  }
}

// Runs the command that the first argument names, or answers --help and --version.
inline int toolMain(const std::string& tool, const char* version, const char* help,
                    std::initializer_list<Command> commands, int argc, char** argv) {
  // Before anything is opened: an output file must not become standard output because it was
  // closed.
  if (!pc::outfile::openStandardStreams()) return 1;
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
  if (!pc::outfile::openStandardStreams()) return 1;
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
