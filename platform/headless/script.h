#pragma once
// The script format of the headless backend and of recorded demos: one command a line.
//   key K [K ...]   types keys (a printable character, or enter, esc, up, f1, ...)
//   wait N          lets N polls of the keyboard happen before the next command
//   clock S         from now on the clock reads S seconds since midnight
//   shot PATH       writes the screen as a 320 x 200 PNG
//   dump PATH       writes the game state, palette and text grid as JSON
// A line whose first non-blank character is # is a comment; blank lines are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What a script may hold. A script is read whole before the game starts, so its size is
// bounded; a wait must end at a poll a script can reach.
struct ScriptLimits {
  std::uint64_t maxBytes = std::uint64_t{64} << 20;      // 64 MiB
  std::uint64_t maxLineBytes = std::uint64_t{64} << 10;  // 64 KiB, the line's end not counted
};
inline constexpr long long kMaxWaitPolls = 1LL << 31;

struct ScriptCommand {
  enum class Kind { kKey, kWait, kClock, kShot, kDump } kind;
  std::vector<std::string> keys;  // key texts, for kKey
  long long count = 0;            // for kWait
  double seconds = 0;             // for kClock
  std::string path;               // for kShot and kDump
  std::uint64_t line = 0;         // line number in the file, from 1
};

struct Script {
  std::vector<ScriptCommand> commands;
  std::string name;  // the file it came from, as messages name it
};

// Parses script text. On a bad line (a line longer than the limit among them) returns nothing
// and sets `error` to "NAME:LINE: what is wrong". Called by LoadScript, the benchmark and tests.
std::optional<Script> ParseScript(std::string_view text, const std::string& name,
                                  std::string* error, const ScriptLimits& limits = {});

// Reads and parses a script file; a file that cannot be read is reported the same way, as
// "NAME:0: ...". Reading stops at the first line longer than the limit, and at the limit of
// the whole script, each reported with the line it is on: an endless input (a device, a pipe
// that never ends) is refused without filling the memory.
std::optional<Script> LoadScript(const std::string& path, std::string* error,
                                 const ScriptLimits& limits = {});

}  // namespace velmora
