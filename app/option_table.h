#pragma once
// The command line's options: one table of names, ranges and descriptions that reading the
// command line, --help and the man page all use, so the three never disagree.

#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace velmora {

// The game's name and version, as --version prints it; both machines of a network game must
// have the same.
inline constexpr const char* kVersion = "Velmora v1.0";

// The result of reading the command line: options to run with, or an exit status to end with
// at once (after --help, --version, or a bad option, whose usage went to stderr).
struct ParsedCommandLine {
  Options options;
  std::optional<int> exitNow;
};

// Reads the command line (without the program's name). Called by RunFromCommandLine and by
// tests.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Reads the command line over `preset`, the settings file's options as command-line words
// (checked by OptionProblem): what the command line gives overrides them. Called by
// ReadOptions and by tests.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& preset);

// Why the command line would refuse `words` (one setting of the settings file as options), or
// "" when it takes them. Called for every line of the settings file.
std::string OptionProblem(const std::vector<std::string>& words);

// The help text, as --help prints it.
std::string HelpText();

// The man page, from the same options as the help text; --man-page prints it.
std::string ManPageText();

}  // namespace velmora
