#pragma once
// The command line: options, the choice of backend, and running the game.

#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace velmora {

// The result of reading the command line: options to run with, or an exit status to end with
// at once (after --help, --version, or a bad option, whose usage went to stderr).
struct ParsedCommandLine {
  Options options;
  std::optional<int> exitNow;
};

// Reads the command line. Called by RunFromCommandLine and by tests.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

class Backend;
class DemoRecorder;

// Runs the game on `backend` to its end and completes the recording, when there is one (begun
// by the caller). Returns the game's exit status, or 1 when it was 0 and the recording could
// not be written. Called by RunFromCommandLine and by tests.
int PlaySession(Backend& backend, DemoRecorder* recorder);

// The whole program: reads the command line, opens the chosen backend and runs the game.
// Returns the exit status. Called by main.
int RunFromCommandLine(int argc, char** argv);

// The window's icon, from the gfx folder the game plays with: the first of the current folder
// and `folders` that has a gfx/ (as the data files are found). Empty when that gfx/ has no icon.
// Called when the window is made and by tests.
std::string WindowIconPath(const std::vector<std::string>& folders);

// The help text, as --help prints it.
std::string HelpText();

// The man page, from the same options as the help text; --man-page prints it.
std::string ManPageText();

}  // namespace velmora
