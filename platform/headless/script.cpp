#include "platform/headless/script.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/keyboard.h"

namespace velmora {

namespace {

std::string_view Trim(std::string_view s) {
  std::size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  std::size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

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

// Why a command line is wrong, or "" when it is fine.
std::string ParseCommand(std::string_view line, ScriptCommand* command) {
  std::vector<std::string_view> words = Words(line);
  std::string_view verb = words.front();
  std::string_view rest = Trim(line.substr(verb.size()));
  if (verb == "key") {
    command->kind = ScriptCommand::Kind::kKey;
    if (words.size() < 2) return "key needs at least one key";
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string text = KeyFromName(words[i]);
      if (text.empty()) return "unknown key '" + std::string(words[i]) + "'";
      command->keys.push_back(text);
    }
    return {};
  }
  if (verb == "wait") {
    command->kind = ScriptCommand::Kind::kWait;
    if (words.size() != 2) return "wait needs one whole number of polls";
    long long n = 0;
    auto [end, ec] = std::from_chars(words[1].data(), words[1].data() + words[1].size(), n);
    if (ec != std::errc() || end != words[1].data() + words[1].size()) {
      return "wait needs a whole number of polls, not '" + std::string(words[1]) + "'";
    }
    if (n < 1) return "wait needs at least 1 poll";
    command->count = n;
    return {};
  }
  if (verb == "clock") {
    command->kind = ScriptCommand::Kind::kClock;
    if (words.size() != 2) return "clock needs one number of seconds since midnight";
    std::string number(words[1]);
    char* end = nullptr;
    errno = 0;
    double s = std::strtod(number.c_str(), &end);
    bool plain = number.find_first_not_of("0123456789.") == std::string::npos;
    if (!plain || end != number.c_str() + number.size() || errno != 0 || !std::isfinite(s)) {
      return "clock needs a number of seconds, not '" + number + "'";
    }
    if (s < 0 || s >= 86400) return "clock must be at least 0 and below 86400";
    command->seconds = s;
    return {};
  }
  if (verb == "shot" || verb == "dump") {
    command->kind = verb == "shot" ? ScriptCommand::Kind::kShot : ScriptCommand::Kind::kDump;
    if (rest.empty()) return std::string(verb) + " needs a file name";
    command->path = std::string(rest);
    return {};
  }
  return "unknown command '" + std::string(verb) + "'";
}

}  // namespace

std::optional<Script> ParseScript(std::string_view text, const std::string& name,
                                  std::string* error) {
  Script script;
  int number = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(start, end - start));
    ++number;
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos) {
      if (error) *error = name + ":" + std::to_string(number) + ": the line holds a zero byte";
      return std::nullopt;
    }
    ScriptCommand command{};
    command.line = number;
    std::string why = ParseCommand(line, &command);
    if (!why.empty()) {
      if (error) *error = name + ":" + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    script.commands.push_back(std::move(command));
  }
  return script;
}

std::optional<Script> LoadScript(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Script> {
    if (error) *error = path + ":0: cannot be read: " + why;
    return std::nullopt;
  };
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!in) return fail(std::strerror(errno));
  // Pipes are fine (a script can come from another program); only a failed read is not.
  std::string text;
  char buffer[65536];
  for (;;) {
    std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
    text.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(in.get())) return fail(std::strerror(errno));
  return ParseScript(text, path, error);
}

}  // namespace velmora
