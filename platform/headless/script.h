#pragma once
// The script format of the headless backend and of recorded demos: one command a line.
//   key K [K ...]   types keys (a printable character, or enter, esc, up, f1, ...)
//   wait N          lets N polls of the keyboard happen before the next command
//   clock S         from now on the clock reads S seconds since midnight
//   shot PATH       writes the screen as a 320 x 200 PNG
//   dump PATH       writes the game state, palette and text grid as JSON
// A line whose first non-blank character is # is a comment; blank lines are ignored.

#include <cstdint>
#include <deque>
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

// One command, kept small: a long script holds millions of them. What a key, shot or dump
// command names is in its script's `texts`, read through Script::Keys and Script::Path.
struct ScriptCommand {
  enum class Kind : std::uint8_t { kKey, kWait, kClock, kShot, kDump } kind = Kind::kWait;
  std::uint32_t line = 0;  // line number in the file, from 1
  // Where a command's text lies in its script's `texts`.
  struct Span {
    std::uint32_t begin, size;
  };
  union {
    long long count = 0;  // for kWait
    double seconds;       // for kClock
    Span text;            // for kKey (the key texts one after another) and kShot, kDump (the path)
  };
};
static_assert(sizeof(ScriptCommand) <= 16, "a script's commands are kept small");

struct Script {
  // A deque grows without copying what it holds, so a long script never needs twice its room.
  std::deque<ScriptCommand> commands;
  std::string name;   // the file it came from, as messages name it
  std::string texts;  // the keys and paths of the commands

  // The key texts a key command types, in order. Called by the script's runner and tests.
  std::vector<std::string> Keys(const ScriptCommand& command) const;
  // The file a shot or dump writes. Called by the runner and the command line's checks.
  std::string Path(const ScriptCommand& command) const {
    return texts.substr(command.text.begin, command.text.size);
  }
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
