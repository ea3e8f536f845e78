/*
 * Turns a script's text into a list of commands, or into an error "NAME:LINE: reason" at the first
 * bad line. LoadScript reads the whole input and passes it to ParseScript, which splits it into
 * lines, skips blank and # lines and hands each other one to ParseCommand. Key texts and file
 * names are gathered in one string, the script's texts, and a command holds just their offset and
 * size there, so it can be read only together with its own script.
 */
#include "platform/headless/script.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/keyboard.h"
#include "core/shown_text.h"

namespace velmora {

namespace {

// A carriage return counts as blank here, so a script with CRLF line ends parses the same.
std::string_view Trim(std::string_view s) {
  std::size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  std::size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

// The words are views into `s` and last no longer than its bytes do.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Appends `text` to the script's texts and gives its place there; false when the texts would
// outgrow what a place can name (a script of more than 4 GiB).
bool AddText(Script* script, std::string_view text, ScriptCommand* command) {
  constexpr std::size_t kMost = UINT32_MAX;
  // Checked before the casts below, which would otherwise cut a larger offset or size to 32 bits.
  if (script->texts.size() + text.size() > kMost) return false;
  command->text = {static_cast<std::uint32_t>(script->texts.size()),
                   static_cast<std::uint32_t>(text.size())};
  script->texts.append(text);
  return true;
}

constexpr const char* kTooBig = "the script is longer than 4294967295 bytes";

// Why a command line is wrong, or "" when it is fine.
std::string ParseCommand(std::string_view line, ScriptCommand* command, Script* script) {
  std::vector<std::string_view> words = Words(line);
  // The line must be trimmed and not empty, as ParseScript leaves it: then there is a first word,
  // and it starts at offset 0, which the next line's substr relies on.
  std::string_view verb = words.front();
  std::string_view rest = Trim(line.substr(verb.size()));
  if (verb == "key") {
    command->kind = ScriptCommand::Kind::kKey;
    if (words.size() < 2) return "key needs at least one key";
    // Every key text is one character other than zero, or a zero and a scan code, so the
    // texts of a line one after another are told apart again.
    std::string keys;
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string text = KeyFromName(words[i]);
      if (text.empty()) return "unknown key '" + Shown(words[i]) + "'";
      keys += text;
    }
    return AddText(script, keys, command) ? "" : kTooBig;
  }
  if (verb == "wait") {
    command->kind = ScriptCommand::Kind::kWait;
    if (words.size() != 2) return "wait needs one whole number of polls";
    long long n = 0;
    auto [end, ec] = std::from_chars(words[1].data(), words[1].data() + words[1].size(), n);
    const bool digits = words[1].find_first_not_of("0123456789") == std::string_view::npos;
    // A number too big for long long leaves n at 0, so it is set just past the limit to get the
    // "at most" message. "12x" stops at the x and is refused as no whole number; "-5" parses and
    // fails the check for at least 1.
    if (digits && ec == std::errc::result_out_of_range)
      n = kMaxWaitPolls + 1;
    else if (ec != std::errc() || end != words[1].data() + words[1].size()) {
      return "wait needs a whole number of polls, not '" + Shown(words[1]) + "'";
    }
    if (n < 1) return "wait needs at least 1 poll";
    if (n > kMaxWaitPolls) {
      return "wait takes at most " + std::to_string(kMaxWaitPolls) + " polls";
    }
    command->count = n;
    return {};
  }
  if (verb == "clock") {
    command->kind = ScriptCommand::Kind::kClock;
    if (words.size() != 2) return "clock needs one number of seconds since midnight";
    std::string number(words[1]);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    double s = std::strtod(number.c_str(), &end);
    // strtod alone would also take "1e3", "0x10", "inf" and a sign; only digits and points pass
    // here. A lone "." passes this test but converts nothing, so `end` gives it away.
    bool plain = number.find_first_not_of("0123456789.") == std::string::npos;
    if (!plain || end != number.c_str() + number.size() || errno != 0 || !std::isfinite(s)) {
      return "clock needs a number of seconds, not '" + Shown(number) + "'";
    }
    if (s < 0 || s >= 86400) return "clock must be at least 0 and below 86400";
    command->seconds = s;
    return {};
  }
  if (verb == "shot" || verb == "dump") {
    command->kind = verb == "shot" ? ScriptCommand::Kind::kShot : ScriptCommand::Kind::kDump;
    if (rest.empty()) return std::string(verb) + " needs a file name";
    // The rest of the line is taken whole, not word by word, so a file name may have spaces inside
    // it.
    return AddText(script, rest, command) ? "" : kTooBig;
  }
  return "unknown command '" + Shown(verb) + "'";
}

std::string TooLong(const ScriptLimits& limits) {
  return "the line is longer than " + std::to_string(limits.maxLineBytes) + " bytes";
}

}  // namespace

std::vector<std::string> Script::Keys(const ScriptCommand& command) const {
  std::vector<std::string> keys;
  std::string_view text = std::string_view(texts).substr(command.text.begin, command.text.size);
  while (!text.empty()) {
    // The bytes 'a', 0, 'H', 'b' give three keys: "a", the pair 0 'H', and "b".
    const std::size_t size = text.front() == '\0' && text.size() > 1 ? 2 : 1;
    keys.emplace_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return keys;
}

std::optional<Script> ParseScript(std::string_view text, const std::string& name,
                                  std::string* error, const ScriptLimits& limits) {
  Script script;
  script.name = name;
  const std::string shownName = ShownPath(name);
  auto fail = [&](std::uint64_t line, const std::string& why) -> std::optional<Script> {
    if (error) *error = shownName + ":" + std::to_string(line) + ": " + why;
    return std::nullopt;
  };
  std::uint64_t number = 0;
  std::size_t start = 0;
  // With <=, an empty text still counts as one blank line and gives a script with no commands.
  // After a last line without a newline, start is size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    // Measured before trimming, so blanks and comments count towards the limit, as they do in
    // LoadScript.
    if (end - start > limits.maxLineBytes) return fail(number, TooLong(limits));
    std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    // A # starts a comment only at the front of a line; further on it is part of the command.
    if (line.empty() || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) {
      return fail(number, "the line holds a zero byte");
    }
    if (number > UINT32_MAX) return fail(number, "the script has more than 4294967295 lines");
    ScriptCommand command{};
    command.line = static_cast<std::uint32_t>(number);
    std::string why = ParseCommand(line, &command, &script);
    if (!why.empty()) return fail(number, why);
    script.commands.push_back(command);
  }
  return script;
}

std::optional<Script> LoadScript(const std::string& path, std::string* error,
                                 const ScriptLimits& limits) {
  const std::string shownPath = ShownPath(path);
  auto fail = [&](std::uint64_t line, const std::string& why) -> std::optional<Script> {
    if (error) *error = shownPath + ":" + std::to_string(line) + ": " + why;
    return std::nullopt;
  };
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!in) return fail(0, "cannot be read: " + std::string(std::strerror(errno)));
  // Pipes are fine (a script can come from another program); only a failed read is not. The
  // limits are checked as the bytes arrive, so an endless input stops at once.
  std::string text;
  std::uint64_t line = 1, lineBytes = 0;
  char buffer[65536];
  for (;;) {
    std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
    for (std::size_t i = 0; i < got; ++i) {
      // `text` does not hold this buffer yet, hence the + i. With a limit of 10, ten bytes pass
      // and the eleventh fails.
      if (text.size() + i >= limits.maxBytes) {
        return fail(line,
                    "the script is longer than " + std::to_string(limits.maxBytes) + " bytes");
      }
      if (buffer[i] == '\n') {
        ++line;
        lineBytes = 0;
      } else if (++lineBytes > limits.maxLineBytes) {
        return fail(line, TooLong(limits));
      }
    }
    text.append(buffer, got);
    // fread returns short only at the end of the input or on an error, not because a pipe is slow;
    // ferror below tells the two apart.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(in.get())) {
    return fail(0, "cannot be read: " + std::string(std::strerror(errno)));
  }
  // ParseScript checks the line length again but not maxBytes, which is enforced only in the loop
  // above.
  return ParseScript(text, path, error, limits);
}

}  // namespace velmora
