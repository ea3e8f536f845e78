// libFuzzer target for the script parser, on arbitrary bytes. Scripts and demos are passed
// around by players, so besides never crashing the parser must keep its promises: an error
// names the first bad line of the text, and every command it accepts reads back the same when
// written out again as a script.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/keyboard.h"
#include "platform/headless/script.h"

namespace {

using velmora::ScriptCommand;

// Each ParseScript call here passes this name, and CheckError expects a refusal to begin with it
// and a colon.
const std::string kName = "fuzz.txt";

// Does not return when the check fails, so the code after a call may rely on it: CheckScript
// dereferences the reread script straight after one.
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "script fuzz: %s\n", what);
  std::abort();
}

// Line `number` (from 1) of the text, without its newline.
std::string_view Line(std::string_view text, std::uint64_t number) {
  std::size_t start = 0;
  for (std::uint64_t n = 1; n < number; ++n) {
    std::size_t end = text.find('\n', start);
    Require(end != std::string_view::npos, "a line number past the end of the text");
    start = end + 1;
  }
  std::size_t end = text.find('\n', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// One more than the newlines, so "a\nb\n" has three lines, the last one empty, and an empty text
// has one. Line counts the same way, so it can find any number from 1 to this count.
std::uint64_t LineCount(std::string_view text) {
  std::uint64_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Checks the message of a text the parser refused.
void CheckError(std::string_view text, const std::string& error) {
  // This must come first, because the number is then looked for at a fixed offset past the name
  // and the colon.
  Require(error.rfind(kName + ":", 0) == 0, "the error does not start with the file name");
  // What the message repeats from the text is escaped: no control character reaches the
  // terminal.
  for (char c : error) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // taken for control characters.
    Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
            "the error holds a control character");
  }
  const char* digits = error.data() + kName.size() + 1;
  std::uint64_t number = 0;
  auto [end, ec] = std::from_chars(digits, error.data() + error.size(), number);
  // from_chars stops at the first character that is not a digit, so "fuzz.txt:12: ..." gives 12
  // and leaves end at the second colon. If the digits run to the end of the message, end is at the
  // string's terminating zero, which can be read and fails the test.
  Require(ec == std::errc() && *end == ':', "the error names no line number");
  // Needed before the call of Line, which would return the first line for number 0.
  Require(number >= 1 && number <= LineCount(text), "the error names a line the text lacks");
  std::string_view line = Line(text, number);
  // Line cuts at the newline alone, so a line ending in "\r\n" keeps its '\r', which has to count
  // as blank here.
  std::size_t first = line.find_first_not_of(" \t\r");
  Require(first != std::string_view::npos && line[first] != '#',
          "the error names a blank line or a comment");
  // Every line before the one named is fine: the text up to it parses.
  std::size_t start = static_cast<std::size_t>(line.data() - text.data());
  std::string ignored;
  Require(velmora::ParseScript(text.substr(0, start), kName, &ignored).has_value(),
          "the error is not about the first bad line");
}

// The command written back as a script line.
std::string Written(const velmora::Script& script, const ScriptCommand& command) {
  switch (command.kind) {
    case ScriptCommand::Kind::kKey: {
      std::string line = "key";
      for (const std::string& key : script.Keys(command)) line += " " + velmora::KeyName(key);
      return line;
    }
    case ScriptCommand::Kind::kWait:
      return "wait " + std::to_string(command.count);
    case ScriptCommand::Kind::kClock: {
      char number[64];
      auto [end, ec] =
          std::to_chars(number, number + sizeof number, command.seconds, std::chars_format::fixed);
      Require(ec == std::errc(), "the clock does not fit a line");
      return "clock " + std::string(number, end);
    }
    case ScriptCommand::Kind::kShot:
      return "shot " + script.Path(command);
    case ScriptCommand::Kind::kDump:
      return "dump " + script.Path(command);
  }
  return {};
}

void CheckCommand(const velmora::Script& script, const ScriptCommand& command) {
  // Keys and Path are asked for just the kinds that have them; other kinds get empty values that
  // the switch does not look at.
  const std::vector<std::string> keys =
      command.kind == ScriptCommand::Kind::kKey ? script.Keys(command) : std::vector<std::string>{};
  const std::string path =
      command.kind == ScriptCommand::Kind::kShot || command.kind == ScriptCommand::Kind::kDump
          ? script.Path(command)
          : std::string();
  switch (command.kind) {
    case ScriptCommand::Kind::kKey:
      Require(!keys.empty(), "a key command without keys");
      for (const std::string& key : keys) {
        Require(!key.empty() && !velmora::KeyName(key).empty(), "a key with no name");
        // Written puts the key's name into the new script, so the name must lead back to this same
        // key or the round trip would press another one.
        Require(velmora::KeyFromName(velmora::KeyName(key)) == key, "a key name reads back wrong");
      }
      break;
    case ScriptCommand::Kind::kWait:
      Require(command.count >= 1 && command.count <= velmora::kMaxWaitPolls,
              "a wait of no polls, or of more than a script can reach");
      break;
    case ScriptCommand::Kind::kClock:
      // The upper bound is exclusive: a day has 24 * 3600 = 86400 seconds, so 86399.5 passes and
      // 86400 does not.
      Require(std::isfinite(command.seconds) && command.seconds >= 0 && command.seconds < 86400,
              "a clock outside the day");
      break;
    case ScriptCommand::Kind::kShot:
    case ScriptCommand::Kind::kDump:
      Require(!path.empty(), "a file command without a file");
      // The length 2 is given because the set itself holds a zero byte, where a plain C string
      // would end. A line break in a path would split the line Written makes in two.
      Require(path.find_first_of(std::string_view("\n\0", 2)) == std::string::npos,
              "a file name holding a line break or a zero byte");
      // front and back need a path that is not empty, which the first check of this case ensures.
      Require(
          path.front() != ' ' && path.front() != '\t' && path.back() != ' ' && path.back() != '\t',
          "a file name with blanks around it");
      break;
  }
}

// Whether command `a` of `as` does what `b` of `bs` does.
bool SameCommand(const velmora::Script& as, const ScriptCommand& a, const velmora::Script& bs,
                 const ScriptCommand& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ScriptCommand::Kind::kKey:
      // Keys are looked up through the script that holds the command, so each command has to be
      // paired with its own script.
      return as.Keys(a) == bs.Keys(b);
    case ScriptCommand::Kind::kWait:
      return a.count == b.count;
    case ScriptCommand::Kind::kClock:
      return a.seconds == b.seconds;
    case ScriptCommand::Kind::kShot:
    case ScriptCommand::Kind::kDump:
      return as.Path(a) == bs.Path(b);
  }
  return false;
}

void CheckScript(std::string_view text, const velmora::Script& script) {
  // Starting at 0 makes the first command's line at least 1, and the strict comparison below
  // allows one command per line at most.
  std::uint64_t previous = 0;
  std::string again;
  for (const ScriptCommand& command : script.commands) {
    Require(command.line > previous && command.line <= LineCount(text),
            "command line numbers out of order");
    previous = command.line;
    // Runs before Written, so a bad value is reported as such and not as a failed round trip.
    CheckCommand(script, command);
    again += Written(script, command) + "\n";
  }
  std::string error;
  auto reread = velmora::ParseScript(again, kName, &error);
  Require(reread.has_value(), "a script written back from its commands is refused");
  // The loop below uses one index for both lists, so their sizes must match first.
  Require(reread->commands.size() == script.commands.size(), "the script read back differs");
  for (std::size_t i = 0; i < script.commands.size(); ++i) {
    const ScriptCommand& a = script.commands[i];
    const ScriptCommand& b = reread->commands[i];
    Require(SameCommand(script, a, *reread, b), "a command read back differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The explicit size keeps zero bytes in the text, where a C string would stop at the first.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = velmora::ParseScript(text, kName, &error);
  if (script) {
    Require(error.empty(), "an accepted script with an error message");
    CheckScript(text, *script);
  } else {
    CheckError(text, error);
  }
  return 0;
}
