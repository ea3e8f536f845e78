#pragma once
// The script format of the headless backend and of recorded demos: one command a line.
//   key K [K ...]   types keys (a printable character, or enter, esc, up, f1, ...)
//   wait N          lets N polls of the keyboard happen before the next command
//   clock S         from now on the clock reads S seconds since midnight
//   shot PATH       writes the screen as a 320 x 200 PNG
//   dump PATH       writes the game state, palette and text grid as JSON
// A line whose first non-blank character is # is a comment; blank lines are ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct ScriptCommand {
  enum class Kind { kKey, kWait, kClock, kShot, kDump } kind;
  std::vector<std::string> keys;  // key texts, for kKey
  long long count = 0;            // for kWait
  double seconds = 0;             // for kClock
  std::string path;               // for kShot and kDump
  int line = 0;                   // line number in the file, from 1
};

struct Script {
  std::vector<ScriptCommand> commands;
};

// Parses script text. On a bad line returns nothing and sets `error` to
// "NAME:LINE: what is wrong". Called by LoadScript, the benchmark and tests.
std::optional<Script> ParseScript(std::string_view text, const std::string& name,
                                  std::string* error);

// Reads and parses a script file; a file that cannot be read is reported the same way.
std::optional<Script> LoadScript(const std::string& path, std::string* error);

}  // namespace velmora
