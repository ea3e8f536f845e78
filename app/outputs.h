#pragma once
// Keeping what the game writes off what it reads: checked before the game starts.

#include <optional>
#include <string>

#include "platform/headless/script.h"

namespace velmora {

// Every problem with the outputs of a run, as lines to print (each ending in a newline), or ""
// when there is none: a `shot` or `dump` of `script` (read from `scriptPath`) or the `record`
// file that is the script itself or a data file the game reads, or would read were it there
// (the same file, however it is named, or a new name that differs from a missing data file's
// only in the case of its letters), a record file that a script command writes too, and an
// output whose folder is missing, whose name is longer than its folder takes, or that is a
// folder, a device, a pipe, a terminal or a loop of symbolic links. Script lines are named
// "FILE:LINE: ...", the record file "velmora: cannot record to ...". Two commands of one script may
// write the same file. Called by RunFromCommandLine once the script is read and the data folders
// are known.
std::string OutputProblems(const std::optional<std::string>& scriptPath, const Script* script,
                           const std::optional<std::string>& record);

// Why the game may not write `path` during play, or "": the same rules for a file it names
// itself (network play's desync files) as for the outputs checked before play, the `record`
// file included. Called through network play when a desync writes its files.
std::string OutputHarm(const std::optional<std::string>& scriptPath,
                       const std::optional<std::string>& record, const std::string& path);

}  // namespace velmora
