/*
 * Turns command-line text and the environment into the numbers network play runs on. The two
 * parsers split their text at a colon and return false when a part is not a whole number in its
 * range. The silence limit has no failure result and falls back to the option instead.
 */
#include "platform/net/net_options.h"

#include <charconv>
#include <cstdlib>

namespace velmora::net {

namespace {

// A whole number from 0 to `most` that is all of `text`.
bool ReadWhole(const std::string& text, int most, int* value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && *value >= 0 &&
         *value <= most;
}

}  // namespace

int SilenceLimitMs(const NetOptions& options) {
  const char* text = std::getenv("VELMORA_NET_SILENCE_MS");
  const long ms = text ? std::strtol(text, nullptr, 10) : 0;
  // Unset, zero, negative, an hour or more, or text with no leading number all fall back: "1500"
  // gives 1500, while "3600000" gives 30000 with the default of 30 s.
  return ms > 0 && ms < 3600000 ? static_cast<int>(ms) : options.timeoutSeconds * 1000;
}

bool ParseOutage(const std::string& text, NetOptions* options) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  int start = 0, length = 0;
  if (!ReadWhole(text.substr(0, colon), 3600000, &start) ||
      !ReadWhole(text.substr(colon + 1), 3600000, &length)) {
    return false;
  }
  // Stored only once both parts have passed, so a refused text leaves the options as they were.
  options->outageStartMs = start;
  options->outageMs = length;
  return true;
}

bool ParseJoinTarget(const std::string& text, std::string* host, int* port, std::string* error) {
  // With no colon, npos makes the substr below take the whole text as the host.
  const std::size_t colon = text.rfind(':');
  *host = text.substr(0, colon);
  *port = kDefaultPort;
  if (colon != std::string::npos) {
    const std::string digits = text.substr(colon + 1);
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < 1 ||
        value > 65535) {
      *error = "--join: '" + digits + "' is not a port from 1 to 65535";
      return false;
    }
    *port = value;
  }
  if (host->empty()) {
    *error = "--join needs a host name or address";
    return false;
  }
  return true;
}

}  // namespace velmora::net
